// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/duplicatewindow.h"

#include <QHashFunctions>

namespace qor::transport {

// Both parts of the key feed the hash, so one sender key seen from two source IPs takes two slots.
size_t DuplicateWindow::KeyHash::operator()(const Key &k) const noexcept
{
    return qHashMulti(0, k.ip, k.senderKey);
}

bool DuplicateWindow::checkAndRecord(quint32 sourceIp, const QByteArray &senderKey, Item item)
{
    Key key{sourceIp, senderKey};
    auto found = m_index.find(key);
    List::iterator it;
    if (found == m_index.end()) {
        // A new key first evicts the least recently seen keys until the table is below m_maxKeys.
        // With a limit of 0 or less, the loop empties the list and the new key is still added.
        while (!m_lru.empty() && int(m_index.size()) >= m_maxKeys) {
            m_index.erase(m_lru.front().key);
            m_lru.pop_front();
        }
        m_lru.push_back(Slot{key});
        it = std::prev(m_lru.end());
        m_index.emplace(std::move(key), it);
    } else {
        it = found->second;
        // Moving a known key to the back keeps the list ordered from least to most recently seen.
        // The splice leaves the iterator held in m_index valid.
        m_lru.splice(m_lru.end(), m_lru, it);
    }
    Slot &s = *it;
    // Only the first count items are compared, so the default item {0, 0} in unused ring positions
    // never matches.
    for (int i = 0; i < s.count; ++i) {
        if (s.items[i] == item)
            return true;
    }
    // Ring example: after nine items, next is 4 and count is 5. The tenth item overwrites
    // items[4], the oldest, and next wraps to 0.
    s.items[s.next] = item;
    s.next = (s.next + 1) % kItemsPerKey;
    s.count = qMin(s.count + 1, kItemsPerKey);
    return false;
}

} // namespace qor::transport
