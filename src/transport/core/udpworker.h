// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transport/core/acktable.h"
#include "transport/core/batchio.h"
#include "transport/core/broadcasttargets.h"
#include "transport/core/enginestats.h"
#include "transport/core/handover.h"
#include "transport/core/localtime.h"
#include "transport/core/outbound.h"
#include "transport/core/receivepipeline.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

class QUdpSocket;

namespace qor::transport {

// The delivery engine's thread side: owns the socket, the reassembly table,
// the duplicate window and the acknowledgement table; encodes and sends,
// receives, acknowledges, and hands messages and time-outs to the owner.
// Lives on the engine's own thread; every member runs there, and none waits
// for the owner: while the owner has a batch waiting and the next one is full,
// the socket is left unread (the kernel holds the datagrams), but sends,
// acknowledgements of what was read and time-outs go on.
class UdpWorker : public QObject {
    Q_OBJECT
public:
    struct Shared {
        QByteArray ackTemplate;
        std::shared_ptr<HandOver> handOver;
        std::shared_ptr<OutboundQueue> outbound;
        std::shared_ptr<EngineStats> stats;
        QObject *owner = nullptr; // gets "drainHandOver" wake-ups; outlives this thread
        QHostAddress bindAddress;
    };

    explicit UdpWorker(Shared shared);
    ~UdpWorker() override;

    // Takes a socket bound on the owner's thread and moved here.
    void adoptSocket(QUdpSocket *socket, quint16 listenPort);
    void closeSocket();
    void setBindAddress(const QHostAddress &address) { m_shared.bindAddress = address; }
    void drainOutbound();
    // A datagram fed in as if it had arrived (relayed messages).
    void feed(const QByteArray &datagram, quint32 sourceIp, quint16 sourcePort);
    // The owner took a batch after the hand-over had refused one.
    void handOverTaken();

signals:
    void acknowledged(const QString &peerKey, qint32 messageId);

private:
    void onReadyRead();
    void handleDatagram(QByteArrayView datagram, quint32 sourceIp, quint16 sourcePort);
    void sendMessage(OutboundMessage &m);
    void sendAcknowledgement(const ReceivedMessage &m);
    void flushAcknowledgements();
    bool transmit(const QList<QByteArray> &datagrams, const QHostAddress &to, quint16 port);
    QUdpSocket *sendSocket();
    qint32 nextAckId(int msOfDay);
    void housekeep();
    void scheduleHousekeeping();
    void addEvent(TUdpEvent event, qint64 bytes);
    void sealBatch();
    void handOver();
    bool offer(EventBatch &batch);
    void publishStats();
    const QString &ipText(quint32 ip);

    Shared m_shared;
    QUdpSocket *m_socket = nullptr;   // listening (and sending) socket
    QUdpSocket *m_sendOnly = nullptr; // used only while not listening
    quint16 m_listenPort = 0;
    ReceivePipeline m_pipeline;
    PayloadCodec m_codec;
    AckTable m_acks;
    BroadcastTargets m_broadcast;
    QTimer *m_housekeeping; // child, so it moves to the engine's thread with us
    EventBatch m_batch;     // open: still taking events
    qint64 m_batchBytes = 0;
    std::deque<EventBatch> m_sealed; // full, refused by the hand-over; oldest first
    bool m_readingPaused = false;
    std::vector<char> m_buffer;
    std::unique_ptr<DatagramBatchReader> m_reader; // while listening
    std::vector<OutgoingDatagram> m_pendingAcks;   // empty whenever the event loop runs
    std::vector<bool> m_ackSent;
    QByteArray m_ackHeader; // the template with type 20 set
    LocalTimeCache m_localTime;
    int m_ackFamilyFd = -1; // socket whose family m_ackFamily is
    int m_ackFamily = 0;
    qint32 m_lastAckId = 0;
    quint32 m_lastIp = 0;
    QString m_lastIpText;
};

} // namespace qor::transport
