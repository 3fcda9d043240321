// SPDX-License-Identifier: GPL-3.0-or-later
#include "sourcelimits.h"

#include <algorithm>

namespace qor {

namespace {
// Buckets hold this many seconds of their rate: with the default 500 datagrams per second, a full
// bucket allows a burst of 1000.
constexpr double kBurstSeconds = 2;
}

TSourceLimits::Bucket TSourceLimits::fresh(qint64 nowMs) const
{
    // A new source starts with full buckets, so its first burst is admitted at once.
    return Bucket{m_rates.datagramsPerSecond * kBurstSeconds, m_rates.bytesPerSecond * kBurstSeconds, nowMs};
}

void TSourceLimits::refill(Bucket &b, qint64 nowMs) const
{
    // Elapsed time is clamped at zero, so a clock that steps backwards adds nothing. For example,
    // 300 ms at 500 datagrams/s adds 150, and the total is capped at the burst size.
    const double seconds = double(std::max<qint64>(0, nowMs - b.lastMs)) / 1000.0;
    b.lastMs = nowMs;
    b.datagrams =
        std::min(m_rates.datagramsPerSecond * kBurstSeconds, b.datagrams + seconds * m_rates.datagramsPerSecond);
    b.bytes = std::min(m_rates.bytesPerSecond * kBurstSeconds, b.bytes + seconds * m_rates.bytesPerSecond);
}

bool TSourceLimits::admit(quint32 ip, qsizetype bytes, qint64 nowMs)
{
    Bucket *b = nullptr;
    auto it = m_buckets.find(ip);
    if (it != m_buckets.end()) {
        b = &*it;
    } else if (m_buckets.size() < m_rates.maxSources) {
        b = &*m_buckets.insert(ip, fresh(nowMs));
    } else {
        // The overflow bucket is made once, full, for the first source the full table cannot hold.
        // After that every unknown source shares its level.
        if (!m_overflowStarted) {
            m_overflow = fresh(nowMs);
            m_overflowStarted = true;
        }
        b = &m_overflow;
    }
    refill(*b, nowMs);
    // A refused datagram takes nothing from either bucket.
    if (b->datagrams < 1 || b->bytes < double(bytes))
        return false;
    b->datagrams -= 1;
    b->bytes -= double(bytes);
    return true;
}

void TSourceLimits::forgetIdle(qint64 nowMs)
{
    const double fullDatagrams = m_rates.datagramsPerSecond * kBurstSeconds;
    const double fullBytes = m_rates.bytesPerSecond * kBurstSeconds;
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        refill(*it, nowMs);
        // Only buckets that are full on both counts are dropped, because a recreated one would be
        // identical.
        if (it->datagrams >= fullDatagrams && it->bytes >= fullBytes)
            it = m_buckets.erase(it);
        else
            ++it;
    }
}

} // namespace qor
