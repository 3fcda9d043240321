// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowplacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace qor {

QPoint placedPosition(const QSize &size, const QWidget *near)
{
    // `near` counts only when it is visible, and then its top-level window is used.
    const QWidget *over = near && near->isVisible() ? near->window() : nullptr;
    const QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    // With no screen, the area is the window's own rectangle at the origin, which keeps it at (0,
    // 0).
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), size);
    QRect r(QPoint(), size);
    r.moveCenter(over ? over->frameGeometry().center() : area.center());
    // Inside the screen; a window larger than it keeps its top left corner on it.
    r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
    r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
    return r.topLeft();
}

void showPlaced(QWidget &window)
{
    if (!window.isVisible()) {
        QWidget *near = QApplication::activeWindow();
        // A window is never centred on itself.
        if (near == &window)
            near = nullptr;
        // Only a hidden window is moved; a visible one keeps the place the user gave it.
        window.move(placedPosition(window.frameGeometry().size(), near));
    }
    window.showNormal();
    window.raise();
    window.activateWindow();
}

} // namespace qor
