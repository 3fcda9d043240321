// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace qor {

// Gives the foreground to the next window behind `window`: the most recently
// active visible, unowned, not minimised top-level window other than it
// (activation order stands in for the z-order the platform does not give).
// Nothing happens when there is none. Used when a window closes or hides.
void ActivateNextWindow(QWidget *window);

// Starts noting the activation order of top-level windows; windows that use
// ActivateNextWindow call it when they are created (repeated calls do nothing).
void trackWindowOrder();

} // namespace qor
