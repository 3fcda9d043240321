// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>
#include <QtGlobal>

namespace qor {

// A stored hot key: key code in the low byte (letters, digits and F1-F24 as
// the Windows key codes), 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt; 0 is none.
constexpr quint16 kHotKeyShift = 0x2000;
constexpr quint16 kHotKeyCtrl = 0x4000;
constexpr quint16 kHotKeyAlt = 0x8000;

// The key of a stored code, empty for 0 or a key this platform has no name for.
QKeySequence hotKeySequence(quint16 code);
// The code of the first key of a sequence; 0 for none or a key that cannot be stored.
quint16 hotKeyCode(const QKeySequence &sequence);

} // namespace qor
