// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

// Who this client says it is on the network.
struct TIdentity {
    QString hostName;
    QString localIp;
    QString macKey;
    QString broadcast; // the local IP with its last part "255"

    // The broadcast address of a dotted IPv4 address; empty when it is not one.
    static QString broadcastOf(const QString &ip);
};

} // namespace qor
