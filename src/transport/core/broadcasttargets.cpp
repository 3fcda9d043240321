// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/broadcasttargets.h"

#include <QNetworkInterface>

namespace qor::transport {

BroadcastTargets::BroadcastTargets(Enumerator enumerate)
    : m_enumerate(enumerate ? std::move(enumerate) : Enumerator(&BroadcastTargets::localIPv4Addresses))
{
}

QStringList BroadcastTargets::localIPv4Addresses()
{
    QStringList out;
    const auto ifaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &ni : ifaces) {
        // A broadcast to 127.0.0.255 would only come back to this client.
        if (!(ni.flags() & QNetworkInterface::IsUp) || (ni.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : ni.addressEntries()) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                out.append(e.ip().toString());
        }
    }
    return out;
}

QStringList BroadcastTargets::broadcastAddresses(const QStringList &localAddresses)
{
    QStringList out;
    for (const QString &a : localAddresses) {
        QStringList parts = a.split(u'.');
        if (parts.size() != 4)
            continue;
        parts[3] = QStringLiteral("255");
        out.append(parts.join(u'.'));
    }
    return out;
}

QStringList BroadcastTargets::targetsFor(const QString &target, qint64 nowMs)
{
    if (!m_refreshed || nowMs - m_refreshedMs >= kBroadcastRefreshMs) {
        const QStringList fresh = broadcastAddresses(m_enumerate());
        if (!fresh.isEmpty())
            m_list = fresh;
        m_refreshed = true;
        m_refreshedMs = nowMs;
    }
    // An empty list leaves the snapshot alone and does not count as taken, so
    // a network that comes up later is used from its first refresh on.
    if ((!m_snapshotTaken || nowMs - m_snapshotMs > kBroadcastSnapshotMs) && !m_list.isEmpty()) {
        m_snapshot = m_list;
        m_snapshotTaken = true;
        m_snapshotMs = nowMs;
    }
    QStringList out = m_snapshot;
    if (m_snapshot.isEmpty() || !m_snapshot.contains(target))
        out.append(target);
    return out;
}

} // namespace qor::transport
