// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qor::transport {

constexpr qint64 kReassemblyExpiryMs = 60'000;

struct ReassemblyKey {
    quint32 ip = 0;
    quint16 port = 0;
    qint32 messageId = 0;
    bool operator==(const ReassemblyKey &) const = default;
};

// Fragments of messages still incomplete, keyed by (source IP, source port,
// message id), bounded in entries and bytes since every byte of it comes from
// the network. Fragments are kept by index, so a repeated index is ignored
// (a duplicated datagram must not stand in for a lost one) and the payload
// comes out in index order whatever the arrival order.
class ReassemblyTable {
public:
    struct Limits {
        int maxEntries = 512;
        qint64 maxBytes = 8 * 1024 * 1024;
    };

    ReassemblyTable() : ReassemblyTable(Limits{}) {}
    explicit ReassemblyTable(Limits limits);

    // Stores one fragment; returns the whole encoded payload when this
    // fragment completes its message. Drops fragments whose count exceeds
    // what a valid message can need, whose index is outside 1..count, or
    // whose count differs from the entry's.
    std::optional<QByteArray> add(const ReassemblyKey &key, quint16 index, quint16 count, QByteArrayView fragment,
                                  qint64 nowMs);

    // Discards entries whose last fragment is more than 60 s old.
    int expire(qint64 nowMs);
    // When the oldest entry will be due for expiry; nullopt when empty.
    std::optional<qint64> nextExpiryMs() const;

    int size() const { return int(m_index.size()); }
    qint64 bytes() const { return m_bytes; }

private:
    struct Entry {
        ReassemblyKey key;
        std::vector<QByteArray> fragments; // by index - 1
        int stored = 0;
        qint64 bytes = 0;
        qint64 lastMs = 0;
    };
    struct KeyHash {
        size_t operator()(const ReassemblyKey &k) const noexcept;
    };
    using List = std::list<Entry>;

    void erase(List::iterator it);

    Limits m_limits;
    List m_lru; // oldest last-arrival first
    std::unordered_map<ReassemblyKey, List::iterator, KeyHash> m_index;
    qint64 m_bytes = 0;
};

} // namespace qor::transport
