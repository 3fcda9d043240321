// SPDX-License-Identifier: GPL-3.0-or-later
// Events of the rendezvous client: colleagues on other networks, punched
// holes, the own public address.
#include "peerconsole.h"

#include "session/qorclient.h"

namespace qor {

void PeerConsole::watchRendezvous()
{
    TRendezvous &r = m_client.rendezvous();
    // A remote colleague's event is the usual user fields plus the public address and port it was
    // announced with.
    connect(&r, &TRendezvous::remoteUserAnnounced, this, [this](const QString &mac, const QString &ip, int port) {
        QVariantMap f = userFields(mac);
        f.insert(QStringLiteral("publicIp"), ip);
        f.insert(QStringLiteral("publicPort"), port);
        emitEvent(QStringLiteral("remoteUser"), f);
    });
    connect(&r, &TRendezvous::remoteUserLeft, this, [this](const QString &mac) {
        emitEvent(QStringLiteral("remoteGone"), {{QStringLiteral("mac"), mac}});
    });
    connect(&r, &TRendezvous::holePunched, this, [this](const QString &mac, const QString &ip, int port) {
        emitEvent(QStringLiteral("hole"),
                  {{QStringLiteral("mac"), mac}, {QStringLiteral("ip"), ip}, {QStringLiteral("port"), port}});
    });
    connect(&r, &TRendezvous::publicAddressKnown, this, [this](const QString &ip, int port) {
        emitEvent(QStringLiteral("publicAddress"), {{QStringLiteral("ip"), ip}, {QStringLiteral("port"), port}});
    });
    connect(&r, &TRendezvous::openChatRequested, this,
            [this](const QString &mac) { emitEvent(QStringLiteral("openChat"), userFields(mac)); });
    // Losing the rendezvous server is reported as an event with no fields.
    connect(&r, &TRendezvous::serverLost, this, [this] { emitEvent(QStringLiteral("serverLost"), {}); });
}

} // namespace qor
