// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/core/updatesettings.h"

#include <QSettings>

namespace qor {

TUpdateSettings ReadUpdateSettings(const QString &iniFile)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    TUpdateSettings s;
    // Both keys are trimmed, so a value of only spaces reads as empty; a missing file or key also
    // gives an empty string.
    s.server = ini.value(QStringLiteral("Update/Server")).toString().trimmed();
    s.publicKey = ini.value(QStringLiteral("Update/PublicKey")).toString().trimmed();
    return s;
}

} // namespace qor
