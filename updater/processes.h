// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

// True when a process of this user's view of /proc runs the program at path
// (the same file, compared after resolving links). A process whose program
// cannot be read does not count.
bool IsProcessRunning(const QString &path);

} // namespace qor
