// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/hotkeycode.h"

namespace qor {

namespace {
constexpr int kVkF1 = 0x70;
// F1 to F24, stored as 0x70 to 0x87.
constexpr int kFunctionKeys = 24;

// Letters and digits share their codes; function keys are numbered from 0x70.
int qtKeyOf(int vk)
{
    // For digits and capital letters, the ASCII value is both the stored code and the Qt key
    // value.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    // For example, 0x73 gives Qt::Key_F4.
    if (vk >= kVkF1 && vk < kVkF1 + kFunctionKeys)
        return Qt::Key_F1 + (vk - kVkF1);
    return 0;
}

int vkOf(int key)
{
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return key;
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeys)
        return kVkF1 + (key - Qt::Key_F1);
    return 0;
}
} // namespace

QKeySequence hotKeySequence(quint16 code)
{
    // Only the low byte holds the key; the high bits hold the modifiers. For example, 0x4041 gives
    // Ctrl+A, and a low byte outside the three ranges gives an empty sequence.
    const int key = qtKeyOf(code & 0xFF);
    if (!key)
        return {};
    Qt::KeyboardModifiers mods;
    if (code & kHotKeyShift)
        mods |= Qt::ShiftModifier;
    if (code & kHotKeyCtrl)
        mods |= Qt::ControlModifier;
    if (code & kHotKeyAlt)
        mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

quint16 hotKeyCode(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return 0;
    // Only the first key combination is stored; any later ones in the sequence are dropped.
    const QKeyCombination first = sequence[0];
    const int vk = vkOf(first.key());
    if (!vk)
        return 0;
    // Shift, Ctrl and Alt are the only modifiers kept; any other modifier is dropped.
    quint16 code = quint16(vk);
    if (first.keyboardModifiers() & Qt::ShiftModifier)
        code |= kHotKeyShift;
    if (first.keyboardModifiers() & Qt::ControlModifier)
        code |= kHotKeyCtrl;
    if (first.keyboardModifiers() & Qt::AltModifier)
        code |= kHotKeyAlt;
    return code;
}

} // namespace qor
