// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transport/core/acktable.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <deque>

namespace qor::transport {

// One message handed to the engine by Send.
struct OutboundMessage {
    QString target;
    quint16 port = 0;
    QByteArray body;
    qint32 kind = 0;
    quint8 compressed = 1;
    quint8 transform = 0;
    qint32 messageId = 0;
    bool awaitsAck = false;
    AckTable::Entry ack; // when awaitsAck
};

// Send's queue towards the engine's thread. Only local callers feed it.
class OutboundQueue {
public:
    // Returns true when the queue was empty: the engine needs a wake-up.
    bool push(OutboundMessage m)
    {
        QMutexLocker lock(&m_mutex);
        const bool wasEmpty = m_queue.empty();
        m_queue.push_back(std::move(m));
        return wasEmpty;
    }
    std::deque<OutboundMessage> takeAll()
    {
        QMutexLocker lock(&m_mutex);
        std::deque<OutboundMessage> out;
        out.swap(m_queue);
        return out;
    }

private:
    QMutex m_mutex;
    std::deque<OutboundMessage> m_queue;
};

} // namespace qor::transport
