// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/udpobject.h"

#include "common/messagetypes.h"
#include "transport/core/transportlog.h"

// Debug and info output in this category is off unless enabled at run time.
Q_LOGGING_CATEGORY(lcTransport, "qor.transport", QtWarningMsg)

#include "common/clock.h"
#include "common/gbk.h"
#include "transport/core/handover.h"
#include "transport/core/messagebody.h"
#include "transport/core/outbound.h"
#include "transport/core/udpworker.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QUdpSocket>

namespace qor {

using namespace transport;

TUdpObject::TUdpObject(const QByteArray &ackTemplate, QObject *parent)
    : QObject(parent), m_handOver(std::make_shared<HandOver>()), m_outbound(std::make_shared<OutboundQueue>()),
      m_stats(std::make_shared<EngineStats>())
{
    m_thread.setObjectName(QStringLiteral("TUdpObject"));
    // The worker is created without a parent so it can be moved to the engine's thread, and it is
    // moved before that thread starts.
    m_worker = new UdpWorker({ackTemplate, m_handOver, m_outbound, m_stats, this, m_bindAddress});
    m_worker->moveToThread(&m_thread);
    // Queued, so the signal re-emitted here reaches receivers on the owner's thread.
    connect(m_worker, &UdpWorker::acknowledged, this, &TUdpObject::acknowledged, Qt::QueuedConnection);
    m_thread.start();
}

TUdpObject::~TUdpObject()
{
    // Batches never delivered are dropped, and the wake-ups posted to this
    // object die with it.
    m_handOver->cancel();
    // Deletion and quit are posted to the engine's thread so the worker and its sockets die on the
    // thread they live on. wait() blocks until that has run.
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker] {
            delete w;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
}

void TUdpObject::SetBindAddress(const QHostAddress &address)
{
    if (m_active)
        return;
    m_bindAddress = address;
    // The worker keeps its own copy, which it reads when it creates a send-only socket while not
    // listening.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, address] { w->setBindAddress(address); }, Qt::QueuedConnection);
}

void TUdpObject::SetPort(quint16 port)
{
    if (!m_active)
        m_port = port;
}

bool TUdpObject::SetActive(bool on)
{
    // Asking for the current state succeeds without doing anything.
    if (on == m_active)
        return true;
    if (!on) {
        QMetaObject::invokeMethod(m_worker, &UdpWorker::closeSocket, Qt::QueuedConnection);
        // Cleared at once, even though the close is still queued, so that SetPort and
        // SetBindAddress take effect again.
        m_active = false;
        return true;
    }
    // Bound here so the caller learns at once whether the port was free; the
    // engine's thread takes the socket over.
    auto *socket = new QUdpSocket;
    if (!socket->bind(m_bindAddress, m_port, QAbstractSocket::DontShareAddress)) {
        qCWarning(lcTransport) << "cannot bind" << m_bindAddress.toString() << m_port << socket->errorString();
        delete socket;
        return false;
    }
    // With port 0 the kernel picks a free port. Reading it back makes port() report the real one.
    m_port = socket->localPort();
    socket->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, socket, port = m_port] { w->adoptSocket(socket, port); }, Qt::QueuedConnection);
    m_active = true;
    return true;
}

void TUdpObject::Send(const QString &targetIp, const QString &peerKey, const QString &text, const QByteArray &groupCard,
                      const QByteArray &userCard, const QByteArray &fontBlock, const QByteArray &header,
                      qint32 messageId, quint8 compressed, quint8 transform, qint32 kind, quint16 port)
{
    TMessageRecords r;
    r.header = header;
    r.fontBlock = fontBlock;
    r.userCard = userCard;
    r.groupCard = groupCard;
    r.text = toGbk(text);
    auto body = buildBody(r);
    // A body that cannot be built is dropped without notice, and no time-out is reported for it.
    if (!body)
        return;
    OutboundMessage m;
    m.target = targetIp;
    m.port = port;
    m.body = std::move(*body);
    m.kind = kind;
    m.compressed = compressed;
    m.transform = transform;
    m.messageId = messageId;
    const quint16 type = r.type();
    if (awaitsAcknowledgement(type)) {
        m.awaitsAck = true;
        // The peer key is kept in GBK, the same form as the sender key of an incoming
        // acknowledgement. The header is padded to full size so a later time-out carries a
        // complete header.
        m.ack = AckTable::Entry{toGbk(peerKey), messageId, text, r.header, qor::clock().steadyMs()};
        m.ack.header.resize(kMsgHeaderSize, '\0');
    }
    // The worker takes the whole queue in one drain, so a wake-up is posted only when push returns
    // true.
    if (m_outbound->push(std::move(m)))
        QMetaObject::invokeMethod(m_worker, &UdpWorker::drainOutbound, Qt::QueuedConnection);
}

void TUdpObject::FeedDatagram(const QByteArray &datagram, const QString &sourceIp, quint16 sourcePort)
{
    // An address that is not IPv4 yields 0 here.
    const quint32 ip = QHostAddress(sourceIp).toIPv4Address();
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, datagram, ip, sourcePort] { w->feed(datagram, ip, sourcePort); },
        Qt::QueuedConnection);
}

void TUdpObject::drainHandOver()
{
    // A handler that spins an event loop must not see the next message
    // before it has returned: the outer drain goes on with it afterwards.
    if (m_draining || m_held)
        return;
    m_draining = true;
    // The QPointer turns null if a handler deletes this object, and the loop checks it after each
    // handler.
    QPointer<TUdpObject> self(this);
    QElapsedTimer slice;
    slice.start();
    bool wakeEngine = false;
    for (;;) {
        if (m_next >= m_batch.size()) {
            auto batch = m_handOver->take(wakeEngine);
            if (!batch)
                break;
            // Before the handlers run: the engine may fill the room meanwhile.
            if (wakeEngine)
                QMetaObject::invokeMethod(m_worker, &UdpWorker::handOverTaken, Qt::QueuedConnection);
            m_batch = std::move(*batch);
            m_next = 0;
        }
        // The event is moved out and the index advanced before the handler runs, so a drain
        // resumed later starts at the next event.
        const TUdpEvent ev = std::move(m_batch[m_next++]);
        if (auto *msg = std::get_if<TUdpMessage>(&ev)) {
            if (OnReceive)
                OnReceive(*msg);
        } else if (auto *t = std::get_if<TUdpTimeout>(&ev)) {
            if (OnTimeout)
                OnTimeout(t->peerKey, t->text, t->header);
        }
        if (!self)
            return; // a handler destroyed the endpoint
        // Checking m_held here means HoldHandOver(true) called inside a handler stops delivery
        // right after the current event.
        if (m_held || slice.elapsed() >= kDrainSliceMs) {
            // What is posted meanwhile (input, paints) goes first; the rest
            // follows (when held: on release). The engine sends no wake-up
            // while events wait here.
            m_draining = false;
            if (!m_held)
                QMetaObject::invokeMethod(this, &TUdpObject::drainHandOver, Qt::QueuedConnection);
            return;
        }
    }
    // Reached only when take() has nothing left, which means every event has been delivered.
    m_batch.clear();
    m_next = 0;
    m_draining = false;
}

void TUdpObject::HoldHandOver(bool on)
{
    if (on == m_held)
        return;
    // When the hold is released, a drain is posted rather than run here, so a handler that
    // releases the hold never re-enters delivery.
    m_held = on;
    // The engine's wake-ups were swallowed while held: what waits is taken now.
    if (!on)
        QMetaObject::invokeMethod(this, &TUdpObject::drainHandOver, Qt::QueuedConnection);
}

TUdpObject::Stats TUdpObject::stats() const
{
    // Each counter is loaded on its own, so the fields may come from different publishes by the
    // engine.
    const EngineStats &s = *m_stats;
    return Stats{s.datagramsReceived.load(), s.datagramsDropped.load(),     s.duplicates.load(),
                 s.messagesDelivered.load(), s.acknowledgementsSent.load(), s.datagramsSent.load(),
                 s.reassemblyEntries.load(), s.reassemblyBytes.load(),      s.awaitingAck.load(),
                 s.duplicateKeys.load()};
}

} // namespace qor
