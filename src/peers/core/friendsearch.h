// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"

#include <QString>

namespace qor {

// The search box's query as it is compared: ASCII letters upper-cased.
QString searchQuery(const QString &boxText);

// Whether upperQuery (from searchQuery) is a substring of field or of its
// pinyin initials, ignoring ASCII case. An empty query matches nothing.
bool matchesTextOrInitials(const QString &field, const QString &upperQuery);

// The friend search: boxText found in UserName, UserGroup or UserPCName, or in
// the pinyin initials of one of them. "ZS" and "zs" find 张三.
bool matchesFriendSearch(const TUserCard &card, const QString &boxText);

} // namespace qor
