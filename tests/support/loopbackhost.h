// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <span>

namespace qor {
class TDMOperate;
class TQorClient;
} // namespace qor

namespace qor::test {

// One of several sessions in a test process, on its own loopback address:
// the data root's store, or a store of its own outside it.
struct LoopbackHost {
    std::unique_ptr<QTemporaryDir> dir; // holds the own store; also a scratch folder
    std::unique_ptr<TDMOperate> ownStore;
    TDMOperate *dm = nullptr;
    std::unique_ptr<TQorClient> client;
    QString ip, mac, name, peerIp;

    LoopbackHost();
    ~LoopbackHost();
    // Makes and opens an upgraded store of its own; false when that fails.
    bool makeOwnStore();
    // A new session on the store (what a restart finds) named name, engine
    // on ip:21111, file service on filePort unless 0. False when it cannot listen.
    bool start(quint16 filePort);
};

// Sees every message a host sends (once, as sent) and may keep it from one host.
struct LoopbackTaps {
    std::function<void(int from, quint16 type)> sent;
    std::function<bool(int from, int to, quint16 type)> drop; // true: dropped
};

// Starts hosts as colleagues on one LAN at 127.0.subnet.1, .2, …: the first on dm, the
// others on stores of their own, keyed and named from macs and names. Broadcasts do not
// cross 127.0.x.y, so each session's broadcast address is a made-up one that its send
// function hands to every host (itself included, as a real broadcast comes back). Then
// every host announces itself; false unless each sees every other online.
bool meetOnLoopback(std::span<LoopbackHost> hosts, TDMOperate &dm, int subnet, quint16 filePort,
                    const QStringList &macs, const QStringList &names, LoopbackTaps taps = {});

} // namespace qor::test
