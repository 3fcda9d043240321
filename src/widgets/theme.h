// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

namespace qor::theme {

// The program's colours (frames, content, lists, panel borders).
inline const QColor kFrame(113, 188, 235);
inline const QColor kContent(233, 243, 246);
inline const QColor kList(223, 246, 253);
inline const QColor kBorder(32, 130, 191);

} // namespace qor::theme
