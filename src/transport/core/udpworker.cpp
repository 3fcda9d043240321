#include "transport/core/udpworker.h"

#include "common/clock.h"
#include "common/gbk.h"
#include "common/tdatetime.h"
#include "transport/core/fragmenter.h"
#include "transport/core/msgheader.h"

#include <QTime>
#include <QUdpSocket>
#include <sys/socket.h>

namespace qor::transport {

namespace {
constexpr int kMaxDatagramsPerWake = 512; // then let queued sends and timers run
constexpr size_t kMaxBatchEvents = 256;
constexpr qint64 kMaxBatchBytes = 1024 * 1024;
// The housekeeping timer never sleeps longer than this while something is
// pending, so a clock that is not the wall clock (tests) is followed too.
constexpr qint64 kMaxHousekeepingSleepMs = 250;
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
constexpr quint16 kAckType = 20;

qint64 eventBytes(const TUdpMessage &m)
{
    return m.text.size() * 2 + m.header.size() + m.fontBlock.size() + m.userCard.size() + m.groupCard.size();
}

void tuneBuffers(QUdpSocket *s)
{
    s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kSocketBufferBytes);
    s->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSocketBufferBytes);
    // The kernel caps the above at net.core.rmem_max (about 200 KB, some 90
    // full datagrams); a burst of fragmented messages overruns that. With
    // the privilege to exceed it, do.
    const int fd = int(s->socketDescriptor());
    if (fd >= 0) {
        const int bytes = kSocketBufferBytes;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
    }
}

// Most text on an office network is plain ASCII: skip the converter then.
QString textOf(const QByteArray &gbk)
{
    for (char c : gbk) {
        if (uchar(c) >= 0x80)
            return fromGbk(gbk);
    }
    return QString::fromLatin1(gbk);
}
} // namespace

UdpWorker::UdpWorker(Shared shared)
    : m_shared(std::move(shared)), m_housekeeping(new QTimer(this)), m_buffer(65536)
{
    m_housekeeping->setSingleShot(true);
    connect(m_housekeeping, &QTimer::timeout, this, &UdpWorker::housekeep);
}

UdpWorker::~UdpWorker()
{
    delete m_socket;
    delete m_sendOnly;
}

void UdpWorker::adoptSocket(QUdpSocket *socket, quint16 listenPort)
{
    closeSocket();
    delete m_sendOnly;
    m_sendOnly = nullptr;
    m_socket = socket;
    m_listenPort = listenPort;
    socket->setParent(this);
    tuneBuffers(socket);
    connect(socket, &QUdpSocket::readyRead, this, &UdpWorker::onReadyRead);
    // Datagrams that arrived while the socket was on its way here.
    onReadyRead();
}

void UdpWorker::closeSocket()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
    }
}

QUdpSocket *UdpWorker::sendSocket()
{
    if (m_socket)
        return m_socket;
    if (!m_sendOnly) {
        m_sendOnly = new QUdpSocket(this);
        const QHostAddress local =
            m_shared.bindAddress.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : m_shared.bindAddress;
        if (!m_sendOnly->bind(local, 0)) {
            delete m_sendOnly;
            m_sendOnly = nullptr;
        } else {
            tuneBuffers(m_sendOnly);
        }
    }
    return m_sendOnly;
}

const QString &UdpWorker::ipText(quint32 ip)
{
    if (ip != m_lastIp || m_lastIpText.isEmpty()) {
        m_lastIp = ip;
        m_lastIpText = QHostAddress(ip).toString();
    }
    return m_lastIpText;
}

void UdpWorker::onReadyRead()
{
    if (!m_socket)
        return;
    int n = 0;
    QHostAddress from;
    quint16 port = 0;
    // Read until the socket says "nothing": a read notification can come for
    // datagrams an earlier pass already took, and QUdpSocket only re-arms
    // its notifier after a read call, so skipping the read on such a
    // notification would leave the socket deaf for good. This also saves
    // the peek that hasPendingDatagrams() costs per datagram.
    while (n < kMaxDatagramsPerWake) {
        const qint64 len = m_socket->readDatagram(m_buffer.data(), qint64(m_buffer.size()), &from, &port);
        if (len < 0)
            break;
        ++n;
        bool ok = false;
        const quint32 ip = from.toIPv4Address(&ok);
        if (!ok)
            continue; // an IPv4 protocol: keys and broadcasts are IPv4
        handleDatagram(QByteArrayView(m_buffer.data(), len), ip, port);
    }
    flushBatch();
    publishStats();
    if (n == kMaxDatagramsPerWake && m_socket)
        QMetaObject::invokeMethod(this, &UdpWorker::onReadyRead, Qt::QueuedConnection);
}

void UdpWorker::feed(const QByteArray &datagram, quint32 sourceIp, quint16 sourcePort)
{
    handleDatagram(datagram, sourceIp, sourcePort);
    flushBatch();
    publishStats();
}

void UdpWorker::handleDatagram(QByteArrayView datagram, quint32 sourceIp, quint16 sourcePort)
{
    EngineStats &st = *m_shared.stats;
    st.datagramsReceived.fetch_add(1, std::memory_order_relaxed);
    const qint64 now = qor::clock().steadyMs();
    ReceivedMessage m;
    const auto outcome = m_pipeline.process(sourceIp, sourcePort, datagram, now, m);
    switch (outcome) {
    case ReceivePipeline::Outcome::Dropped:
        st.datagramsDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    case ReceivePipeline::Outcome::Incomplete:
        if (!m_housekeeping->isActive())
            scheduleHousekeeping();
        return;
    case ReceivePipeline::Outcome::Duplicate:
        st.duplicates.fetch_add(1, std::memory_order_relaxed);
        return;
    case ReceivePipeline::Outcome::Message:
        break;
    }

    const quint16 type = m.records.type();
    if (type == kAckType) {
        const QByteArray peer = msgheader::senderKey(m.records.header);
        if (m_acks.acknowledge(peer, m.records.text))
            emit acknowledged(fromGbk(peer), m.records.text.toInt());
        return; // acknowledgements are not handed on
    }
    if (type == 1 || type == 2)
        sendAcknowledgement(m); // before the owner sees the message

    TUdpMessage out;
    out.kind = m.datagram.Kind;
    out.sourceIp = ipText(sourceIp);
    out.sourcePort = sourcePort;
    out.messageId = m.datagram.MessageId;
    out.text = textOf(m.records.text);
    out.header = std::move(m.records.header);
    out.fontBlock = std::move(m.records.fontBlock);
    out.userCard = std::move(m.records.userCard);
    out.groupCard = std::move(m.records.groupCard);
    m_batchBytes += eventBytes(out);
    m_batch.emplace_back(std::move(out));
    st.messagesDelivered.fetch_add(1, std::memory_order_relaxed);
    if (m_batch.size() >= kMaxBatchEvents || m_batchBytes >= kMaxBatchBytes)
        flushBatch();
}

qint32 UdpWorker::nextAckId()
{
    // "1" followed by the time of day as hhmmsszzz. Two acknowledgements in
    // the same millisecond would share an id and the second would be taken
    // for a duplicate at the peer, which then reports a delivered message as
    // lost; so ids never repeat within a run of close values.
    const QTime t = QTime::currentTime();
    qint32 id = 1'000'000'000 + t.hour() * 10'000'000 + t.minute() * 100'000 + t.second() * 1'000 + t.msec();
    if (id <= m_lastAckId && m_lastAckId - id < 60'000)
        id = m_lastAckId + 1;
    m_lastAckId = id;
    return id;
}

void UdpWorker::sendAcknowledgement(const ReceivedMessage &m)
{
    TMessageRecords ack;
    ack.header = m_shared.ackTemplate;
    ack.header.resize(kMsgHeaderSize, '\0');
    msgheader::setType(ack.header, kAckType);
    msgheader::setSendTime(ack.header, TDateTime::now().value);
    ack.text = QByteArray::number(m.datagram.MessageId);
    const auto body = buildBody(ack);
    const auto payload = m_codec.encode(*body, 0, 0);
    TDatagramHeader base;
    base.Kind = kKindNetwork;
    base.MessageId = nextAckId();
    const QString &to = ipText(m.sourceIp);
    if (transmit(splitPayload(*payload, base, isBroadcastTarget(to)), QHostAddress(m.sourceIp), m_listenPort))
        m_shared.stats->acknowledgementsSent.fetch_add(1, std::memory_order_relaxed);
}

bool UdpWorker::transmit(const QList<QByteArray> &datagrams, const QHostAddress &to, quint16 port)
{
    QUdpSocket *s = sendSocket();
    if (!s || to.isNull())
        return false;
    for (const QByteArray &d : datagrams) {
        // An error ends the message: the rest of it is lost, as a lost
        // datagram would be.
        if (s->writeDatagram(d, to, port) != d.size())
            return false;
        m_shared.stats->datagramsSent.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

void UdpWorker::drainOutbound()
{
    auto queue = m_shared.outbound->takeAll();
    for (OutboundMessage &m : queue)
        sendMessage(m);
    publishStats();
}

void UdpWorker::sendMessage(OutboundMessage &m)
{
    if (m.awaitsAck) {
        m_acks.add(std::move(m.ack));
        if (!m_housekeeping->isActive())
            scheduleHousekeeping();
    }
    const auto payload = m_codec.encode(m.body, m.transform, m.compressed);
    if (!payload || payload->isEmpty())
        return; // lost; a chat or file offer is still reported by its time-out
    TDatagramHeader base;
    base.Kind = m.kind;
    base.Transform = m.transform;
    base.Compressed = m.compressed;
    base.MessageId = m.messageId;
    if (!isBroadcastTarget(m.target)) {
        transmit(splitPayload(*payload, base, false), QHostAddress(m.target), m.port);
        return;
    }
    const QList<QByteArray> one = splitPayload(*payload, base, true);
    const QStringList targets = m_broadcast.targetsFor(m.target, qor::clock().steadyMs());
    for (const QString &t : targets) {
        if (!transmit(one, QHostAddress(t), m.port))
            return;
    }
}

void UdpWorker::housekeep()
{
    const qint64 now = qor::clock().steadyMs();
    const QList<AckTable::Entry> expired = m_acks.takeExpired(now);
    for (const AckTable::Entry &e : expired) {
        m_batch.emplace_back(TUdpTimeout{fromGbk(e.peerKey), e.text, e.header});
        if (m_batch.size() >= kMaxBatchEvents)
            flushBatch();
    }
    m_pipeline.reassembly().expire(now);
    flushBatch();
    publishStats();
    scheduleHousekeeping();
}

void UdpWorker::scheduleHousekeeping()
{
    const auto ack = m_acks.nextDeadlineMs();
    const auto reassembly = m_pipeline.reassembly().nextExpiryMs();
    if (!ack && !reassembly) {
        m_housekeeping->stop();
        return;
    }
    const qint64 due = qMin(ack.value_or(reassembly.value_or(0)), reassembly.value_or(ack.value_or(0)));
    const qint64 wait = qBound<qint64>(0, due - qor::clock().steadyMs(), kMaxHousekeepingSleepMs);
    m_housekeeping->start(int(wait));
}

void UdpWorker::flushBatch()
{
    if (m_batch.empty())
        return;
    EventBatch batch;
    batch.swap(m_batch);
    m_batchBytes = 0;
    // Blocks while the owner still has a batch waiting: the socket, not the
    // heap, absorbs a burst the owner cannot keep up with.
    if (m_shared.handOver->push(std::move(batch)) && m_shared.owner)
        QMetaObject::invokeMethod(m_shared.owner, "drainHandOver", Qt::QueuedConnection);
}

void UdpWorker::publishStats()
{
    EngineStats &st = *m_shared.stats;
    st.reassemblyEntries.store(m_pipeline.reassembly().size(), std::memory_order_relaxed);
    st.reassemblyBytes.store(m_pipeline.reassembly().bytes(), std::memory_order_relaxed);
    st.awaitingAck.store(m_acks.size(), std::memory_order_relaxed);
    st.duplicateKeys.store(m_pipeline.duplicates().keyCount(), std::memory_order_relaxed);
}

} // namespace qor::transport
