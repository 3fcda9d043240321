// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

// The data root: $QOR_HOME when set; else the program's folder when it is a
// portable install; else $XDG_DATA_HOME/qor. Everything the client keeps
// lives below it, in the QorData layout.
QString dataRoot();

// A portable install says so: a writable folder with the marker file beside
// the program, or the Qor.INI an older portable install keeps there. A folder
// that is merely writable is not one (root can write /usr/bin).
inline constexpr char kPortableMarker[] = "Qor.portable";
bool isPortableInstall(const QString &programDir);

// Folders and files below the data root; folder paths end in '/'.
namespace paths {
QString dataFolder();        // <root>/QorData/
QString databaseFile();      // <root>/QorData/QorInfo.qor
QString oldDatabaseFile();   // <root>/Data/QorInfo.qor (older installs)
QString iniFile();           // <root>/Qor.INI
QString defaultFaceFolder(); // face/DefaultFace/
QString definedFaceFolder(); // face/DefinedFace/
QString sendFaceFolder();    // SendFace/
QString receiveFaceFolder(); // ReceiveFace/
QString tempFolder();        // Temp/
QString userHeadFolder();    // UserHead/
QString htmlFolder();        // HTML/
QString updateFolder();      // Update/
} // namespace paths

} // namespace qor
