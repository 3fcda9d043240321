// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

// Section "Update" of Qor.INI. "Server": the update server's host (with an
// optional ":port"); empty, the default, means no check. "PublicKey": base64
// of the Ed25519 public key packages must be signed with; empty, no package runs.
struct TUpdateSettings {
    QString server;
    QString publicKey;
};

TUpdateSettings ReadUpdateSettings(const QString &iniFile);

} // namespace qor
