// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qor::transport {

constexpr qint64 kAckTimeoutMs = 8'000;

// Chat and file-offer messages waiting for their acknowledgement, oldest
// first. Only the front entry is ever examined for the time-out, so reports
// come out in the order the messages were sent.
class AckTable {
public:
    struct Entry {
        QByteArray peerKey; // target's key as GBK bytes
        qint32 messageId = 0;
        QString text;
        QByteArray header;
        qint64 sentMs = 0;
    };

    void add(Entry entry);
    // Removes the oldest entry for (peer key, message id as decimal text);
    // false when there is none (never sent, or already reported).
    bool acknowledge(const QByteArray &peerKey, const QByteArray &messageIdText);
    // Removes entries from the front while the front is more than 8 s old;
    // returns those with a non-empty peer key, in order.
    QList<Entry> takeExpired(qint64 nowMs);
    std::optional<qint64> nextDeadlineMs() const;
    int size() const { return int(m_order.size()); }

private:
    using List = std::list<Entry>;
    static QByteArray keyOf(const QByteArray &peerKey, const QByteArray &idText);

    List m_order;
    std::unordered_map<QByteArray, std::vector<List::iterator>> m_index;
};

} // namespace qor::transport
