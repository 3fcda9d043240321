// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

// The start-with-the-session entry: an XDG autostart file
// ($XDG_CONFIG_HOME/autostart/Qor.desktop, else ~/.config/autostart/) that
// starts `program` in its own folder.
QString autostartFile();
// Writes the entry; false when it cannot be written (callers ignore it).
bool writeAutostartEntry(const QString &program);
bool removeAutostartEntry();

} // namespace qor
