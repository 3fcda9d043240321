// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

namespace qor {

// Where a window of this size opens: centred on `near` when it is a visible
// window, else on the screen, and moved back inside the screen's available
// area where it would stick out.
QPoint placedPosition(const QSize &size, const QWidget *near);

// Brings a tool window up as the user asked for it: a hidden one is first
// placed on the window the user is in (the active window), else on the screen;
// an open one stays where the user put it. Restored, raised and activated.
void showPlaced(QWidget &window);

} // namespace qor
