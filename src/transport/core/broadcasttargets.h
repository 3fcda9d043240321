// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace qor::transport {

constexpr qint64 kBroadcastRefreshMs = 300'000;
constexpr qint64 kBroadcastSnapshotMs = 600'000;

// The local broadcast addresses a broadcast goes to. The list is refreshed
// from the local IPv4 addresses when 300 s have passed, and the sender works
// from a snapshot of it taken when 600 s have passed; both only when a
// broadcast is actually sent, so an idle endpoint does no work.
class BroadcastTargets {
public:
    using Enumerator = std::function<QStringList()>;

    // By default the local IPv4 addresses of every interface that is up, but loopback.
    explicit BroadcastTargets(Enumerator enumerate = {});

    // Every address a broadcast to `target` is sent to, in order: each
    // snapshot address, then the target unless the snapshot holds it.
    QStringList targetsFor(const QString &target, qint64 nowMs);

    // "a.b.c.d" -> "a.b.c.255" for each address of four dot-separated parts.
    static QStringList broadcastAddresses(const QStringList &localAddresses);
    static QStringList localIPv4Addresses();

private:
    Enumerator m_enumerate;
    QStringList m_list;
    QStringList m_snapshot;
    qint64 m_refreshedMs = 0;
    qint64 m_snapshotMs = 0;
    bool m_refreshed = false;
    bool m_snapshotTaken = false;
};

} // namespace qor::transport
