// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace qor {

// The folder chooser: modal over the whole program, centred on the screen,
// showing folders only. Starts in root (the desktop when empty) with folder
// preselected when it exists; on OK folder becomes the chosen one and the
// result is true.
bool BrowseForFolder(const QString &title, const QString &root, QString &folder, QWidget *owner);

} // namespace qor
