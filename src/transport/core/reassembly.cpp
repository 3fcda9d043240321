// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/reassembly.h"

#include "transport/core/payloadcodec.h"

#include <QHashFunctions>

namespace qor::transport {

// The hash covers IP, port and message id, so the same id from another port is a separate message.
size_t ReassemblyTable::KeyHash::operator()(const ReassemblyKey &k) const noexcept
{
    return qHashMulti(0, k.ip, k.port, k.messageId);
}

ReassemblyTable::ReassemblyTable(Limits limits) : m_limits(limits) {}

// The entry's bytes are subtracted to keep m_bytes equal to the sum over all entries. The index
// entry goes first because its key is read from the list node that is erased last.
void ReassemblyTable::erase(List::iterator it)
{
    m_bytes -= it->bytes;
    m_index.erase(it->key);
    m_lru.erase(it);
}

std::optional<QByteArray> ReassemblyTable::add(const ReassemblyKey &key, quint16 index, quint16 count,
                                               QByteArrayView fragment, qint64 nowMs)
{
    // A count below 2 is refused, so one-fragment messages never get an entry here.
    if (count < 2 || count > maxFragmentCount() || index < 1 || index > count)
        return std::nullopt;
    // A fragment longer than any valid payload is dropped before it can evict anything.
    if (fragment.size() > maxEncodedPayloadSize())
        return std::nullopt;

    auto found = m_index.find(key);
    List::iterator it;
    if (found == m_index.end()) {
        // Make room first: the oldest entry is the one least likely to
        // complete.
        while (!m_lru.empty() && (size() >= m_limits.maxEntries || m_bytes + fragment.size() > m_limits.maxBytes))
            erase(m_lru.begin());
        // If the fragment exceeds the whole byte budget even after eviction, or no entries are
        // allowed, it is dropped without creating an entry.
        if (fragment.size() > m_limits.maxBytes || m_limits.maxEntries <= 0)
            return std::nullopt;
        // There is one null QByteArray per index; null marks a slot not yet filled.
        m_lru.push_back(Entry{key, std::vector<QByteArray>(count), 0, 0, nowMs});
        it = std::prev(m_lru.end());
        m_index.emplace(key, it);
    } else {
        it = found->second;
        // A fragment whose count differs from the entry's is dropped. The entry is left as it was,
        // with its time and position unchanged.
        if (int(it->fragments.size()) != count)
            return std::nullopt;
        it->lastMs = nowMs;
        // Moving to the back keeps the list ordered by last arrival, and the splice keeps the
        // stored iterator valid.
        m_lru.splice(m_lru.end(), m_lru, it);
    }

    Entry &e = *it;
    QByteArray &slot = e.fragments[index - 1];
    if (!slot.isNull())
        return std::nullopt; // repeated index
    // The entry is dropped whole, since no valid message can be completed once its bytes pass this
    // size.
    if (e.bytes + fragment.size() > maxEncodedPayloadSize()) {
        erase(it); // no valid message is this long
        return std::nullopt;
    }
    // Older entries are evicted, but never the current one. If the fragment still does not fit,
    // the current entry goes as well.
    while (m_bytes + fragment.size() > m_limits.maxBytes && m_lru.begin() != it)
        erase(m_lru.begin());
    if (m_bytes + fragment.size() > m_limits.maxBytes) {
        erase(it);
        return std::nullopt;
    }
    // An empty fragment is stored as a non-null empty array, so its slot reads as filled at the
    // isNull test.
    slot = fragment.isEmpty() ? QByteArray("", 0) : fragment.toByteArray();
    ++e.stored;
    e.bytes += fragment.size();
    m_bytes += fragment.size();
    // Repeated indices are refused above, so stored counts distinct slots. Reaching count means
    // every slot is filled.
    if (e.stored < count)
        return std::nullopt;

    QByteArray payload;
    payload.reserve(e.bytes);
    // Slots are in index order, so arrival order does not affect the payload.
    for (const QByteArray &f : e.fragments)
        payload.append(f);
    erase(it);
    return payload;
}

int ReassemblyTable::expire(qint64 nowMs)
{
    int n = 0;
    // The front holds the oldest last arrival, so the scan stops at the first entry still within
    // 60 s. An entry expires only once more than 60000 ms have passed.
    while (!m_lru.empty() && nowMs - m_lru.front().lastMs > kReassemblyExpiryMs) {
        erase(m_lru.begin());
        ++n;
    }
    return n;
}

std::optional<qint64> ReassemblyTable::nextExpiryMs() const
{
    if (m_lru.empty())
        return std::nullopt;
    // The +1 matches the strict comparison in expire: at lastMs + 60000 nothing is due, and at
    // lastMs + 60001 the entry goes.
    return m_lru.front().lastMs + kReassemblyExpiryMs + 1;
}

} // namespace qor::transport
