// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace qor::theme {

// The program's colours (frames, content, lists, panel borders).
inline const QColor kFrame(113, 188, 235);
inline const QColor kContent(233, 243, 246);
inline const QColor kList(223, 246, 253);
inline const QColor kBorder(32, 130, 191);

// A dialog in the theme: the frame colour behind it, the content colour in
// its edit boxes, combo boxes, date pickers, memos and lists (they inherit it).
inline void applyDialogColours(QWidget *dialog)
{
    QPalette p = dialog->palette();
    p.setColor(QPalette::Window, kFrame);
    p.setColor(QPalette::Base, kContent);
    dialog->setPalette(p);
    dialog->setAutoFillBackground(true);
}

} // namespace qor::theme
