// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

// A plain file name from outside (a server's list, a peer's message): no
// folder part, nothing a path could climb with, no control characters, at
// most 255 bytes. Such a name always stays inside the folder it is joined to.
bool IsPlainFileName(const QString &name);

} // namespace qor
