// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

// A tool tip that shows text exactly as it stands. Qt reads a tool tip as rich
// text whenever it merely looks like markup, so a colleague's name or path
// such as "<img src=/dev/zero>" would be rendered (and its picture read);
// this form is always rich text whose content is the escaped text, line
// breaks and runs of spaces kept. Empty stays empty (no tool tip).
QString PlainToolTip(const QString &text);

} // namespace qor
