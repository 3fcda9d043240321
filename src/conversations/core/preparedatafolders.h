// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qor {

// Run once at start-up, before any window uses the data folders: empties
// Temp/, creates SendFace/, ReceiveFace/, face/ and face/DefaultFace/ when
// missing, and writes each built-in emoticon picture into face/DefaultFace/
// unless a file of that name is already there (a user's replacement stays).
// Returns false when a folder or file could not be made; the program goes on.
bool PrepareDataFolders();

} // namespace qor
