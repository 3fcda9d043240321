// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopbackhost.h"

#include "testsupport.h"

#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "transport/core/udpobject.h"

namespace qor::test {

// Runs several sessions in one process, each on its own 127.0.x.y address, and makes them hear one
// another like colleagues on a LAN. makeOwnStore gives a host a private upgraded store in a
// temporary folder, and start builds a new TQorClient on whichever store dm points at, then names
// it and makes it listen. meetOnLoopback starts the hosts in index order and replaces each
// session's send function with a fan-out over all hosts. It then has every host broadcast its
// presence and waits until each sees every mac online.
LoopbackHost::LoopbackHost() = default;

LoopbackHost::~LoopbackHost()
{
    client.reset(); // before the store it uses
}

bool LoopbackHost::makeOwnStore()
{
    dir = std::make_unique<QTemporaryDir>();
    ownStore = std::make_unique<TDMOperate>();
    const QString file = dir->filePath(QStringLiteral("QorInfo.qor"));
    // dm is set before the upgrade, so the host points at its own store even when upgrading or
    // opening fails.
    dm = ownStore.get();
    return TDbUpdate(*ownStore).UpgradeDatabase(file) && ownStore->OpenDatabase(file, databasePassword());
}

bool LoopbackHost::start(quint16 filePort)
{
    // The old session goes first, so its engine frees ip:21111 before the new one binds it.
    client.reset();
    client = std::make_unique<TQorClient>(*dm);
    TQorClient::Options o;
    o.bindAddress = QHostAddress(ip);
    o.filePort = filePort;
    // With filePort 0 the peer file port keeps the Options default; otherwise peers are expected
    // on this host's port.
    o.peerFilePort = filePort ? filePort : o.peerFilePort;
    client->setOptions(o);
    client->setIdentity({name + QStringLiteral("-pc"), ip, mac, peerIp});
    client->loadRoster();
    TUserCard own = client->ownCard().card();
    own.UserName = name;
    client->ownCard().UpdateOwnCard(own);
    return listen(*client, QHostAddress(ip), 21111) && (filePort == 0 || client->startFileService());
}

bool meetOnLoopback(std::span<LoopbackHost> hosts, TDMOperate &dm, int subnet, quint16 filePort,
                    const QStringList &macs, const QStringList &names, LoopbackTaps taps)
{
    const auto address = [subnet](int host) { return QStringLiteral("127.0.%1.%2").arg(subnet).arg(host); };
    for (int i = 0; i < int(hosts.size()); ++i) {
        LoopbackHost &h = hosts[i];
        if (i == 0)
            h.dm = &dm;
        else if (!h.makeOwnStore())
            return false;
        h.ip = address(i + 1);
        h.peerIp = address(255);
        // macs and names need at least as many entries as there are hosts.
        h.mac = macs.at(i);
        h.name = names.at(i);
        if (!h.start(filePort))
            return false;
        TQorClient &c = *h.client;
        // The sending session's own engine delivers by unicast to each chosen host, so a broadcast
        // becomes one Send per host.
        c.sender().setSendFunction([hosts, taps, from = i, &c](const QString &target, const QString &peerKey,
                                                               const QString &text, const QByteArray &group,
                                                               const QByteArray &user, const QByteArray &font,
                                                               const QByteArray &header, qint32 id) {
            const quint16 type = decodeMsgHeader(header)->type;
            if (taps.sent)
                taps.sent(from, type);
            for (int to = 0; to < int(hosts.size()); ++to) {
                const QString &ip = hosts[to].ip;
                // Host `to` gets the message when it is aimed at the broadcast address or at to's
                // ip, the engine exists, and drop does not refuse the pair; a broadcast among
                // three hosts runs Send for .1, .2 and .3.
                if ((target == c.identity().broadcast || target == ip) && c.engine() &&
                    !(taps.drop && taps.drop(from, to, type)))
                    c.engine()->Send(ip, peerKey, text, group, user, font, header, id);
            }
        });
    }
    // Presence goes out only after every host is started and wired, so each broadcast finds all
    // listeners.
    for (auto &h : hosts)
        h.client->presence().BroadcastPresence(mtOnline, true);
    return waitUntil([&] {
        for (auto &h : hosts)
            for (const QString &mac : macs) {
                const TUserObject *u = h.client->roster().user(mac);
                if (!u || !u->online)
                    return false;
            }
        return true;
    });
}

} // namespace qor::test
