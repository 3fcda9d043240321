// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

// Pinyin initials of text for the search boxes: ASCII characters are copied
// unchanged, each Chinese character becomes the upper-case first letter of
// its reading (surname readings for names: 单 gives S), anything else gives
// nothing. "张三" gives "ZS", "Tom张三" gives "TomZS".
// Thread-safe; results are cached per text.
QString pinyinInitials(const QString &text);

} // namespace qor
