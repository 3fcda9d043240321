#pragma once

#include <QString>

namespace qor {

// The data root: $QOR_HOME when set; else the program's folder when it is
// writable (a portable install); else $XDG_DATA_HOME/qor. Everything the
// client keeps lives below it, in the QorData layout.
QString dataRoot();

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
