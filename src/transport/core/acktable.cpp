// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/acktable.h"

namespace qor::transport {

QByteArray AckTable::keyOf(const QByteArray &peerKey, const QByteArray &idText)
{
    // Length-prefixed so that no other (peer key, id text) pair, such as one
    // with a comma inside the key, can name the same entry.
    QByteArray k = QByteArray::number(peerKey.size());
    k.append(':');
    k.append(peerKey);
    k.append(',');
    k.append(idText);
    return k;
}

void AckTable::add(Entry entry)
{
    const QByteArray key = keyOf(entry.peerKey, QByteArray::number(entry.messageId));
    m_order.push_back(std::move(entry));
    m_index[key].push_back(std::prev(m_order.end()));
}

bool AckTable::acknowledge(const QByteArray &peerKey, const QByteArray &messageIdText)
{
    auto found = m_index.find(keyOf(peerKey, messageIdText));
    if (found == m_index.end())
        return false;
    std::vector<List::iterator> &its = found->second;
    m_order.erase(its.front());
    its.erase(its.begin());
    if (its.empty())
        m_index.erase(found);
    return true;
}

QList<AckTable::Entry> AckTable::takeExpired(qint64 nowMs)
{
    QList<Entry> out;
    while (!m_order.empty() && nowMs - m_order.front().sentMs > kAckTimeoutMs) {
        auto it = m_order.begin();
        auto found = m_index.find(keyOf(it->peerKey, QByteArray::number(it->messageId)));
        if (found != m_index.end()) {
            // The front entry is the oldest of its key too.
            found->second.erase(found->second.begin());
            if (found->second.empty())
                m_index.erase(found);
        }
        if (!it->peerKey.isEmpty())
            out.append(std::move(*it));
        m_order.erase(it);
    }
    return out;
}

std::optional<qint64> AckTable::nextDeadlineMs() const
{
    if (m_order.empty())
        return std::nullopt;
    return m_order.front().sentMs + kAckTimeoutMs + 1;
}

} // namespace qor::transport
