// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QtGlobal>

namespace qor {

// What one source address may cost the server: a token bucket of datagrams
// and one of bytes per IPv4 address (all ports of it together, so a sender
// cannot multiply its share by changing port). Each refills at its rate and
// holds two seconds of it. The table is bounded; when it is full, sources
// it does not know share one bucket, so a flood of forged addresses cannot
// grow memory or starve the sources already known.
class TSourceLimits {
public:
    struct Rates {
        double datagramsPerSecond = 500;
        double bytesPerSecond = 256 * 1024;
        int maxSources = 65536;
    };

    explicit TSourceLimits(const Rates &rates) : m_rates(rates) {}

    // True when ip may send a datagram of this size now; takes its cost.
    bool admit(quint32 ip, qsizetype bytes, qint64 nowMs);
    // Forgets sources whose buckets have refilled (they cost nothing to recreate).
    void forgetIdle(qint64 nowMs);
    int size() const { return int(m_buckets.size()); }

private:
    struct Bucket {
        double datagrams = 0;
        double bytes = 0;
        qint64 lastMs = 0;
    };
    void refill(Bucket &b, qint64 nowMs) const;
    Bucket fresh(qint64 nowMs) const;

    Rates m_rates;
    QHash<quint32, Bucket> m_buckets;
    Bucket m_overflow;
    bool m_overflowStarted = false;
};

} // namespace qor
