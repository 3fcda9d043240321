// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/udpworker.h"

#include "common/clock.h"
#include "common/gbk.h"
#include "common/messagetypes.h"
#include "common/tdatetime.h"
#include "transport/core/fragmenter.h"
#include "transport/core/msgheader.h"

#include <QUdpSocket>
#include <cstring>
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

bool isAscii(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype n = bytes.size();
    quint64 any = 0;
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        any |= w;
    }
    for (; n > 0; ++p, --n)
        any |= uchar(*p);
    return (any & 0x8080808080808080ull) == 0;
}

// Most text on an office network is plain ASCII: skip the converter then.
QString textOf(const QByteArray &gbk)
{
    return isAscii(gbk) ? QString::fromLatin1(gbk) : fromGbk(gbk);
}
} // namespace

UdpWorker::UdpWorker(Shared shared) : m_shared(std::move(shared)), m_housekeeping(new QTimer(this)), m_buffer(65536)
{
    m_ackHeader = m_shared.ackTemplate;
    m_ackHeader.resize(kMsgHeaderSize, '\0');
    msgheader::setType(m_ackHeader, mtAck);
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
    if (!m_reader)
        m_reader = std::make_unique<DatagramBatchReader>();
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
    m_ackFamilyFd = -1;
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
        m_ackFamilyFd = -1;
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
    if (!m_socket || m_readingPaused)
        return;
    const int fd = int(m_socket->socketDescriptor());
    int n = 0;
    bool more = false;
    QHostAddress from;
    quint16 port = 0;
    // Batches come in through recvmmsg on the socket's descriptor. A pass
    // still ends on a QUdpSocket read that finds nothing: QUdpSocket re-arms
    // its notifier only after its own read call, and a read notification can
    // come for datagrams an earlier pass already took, so a pass that skipped
    // that read would leave the socket deaf for good.
    while (m_socket) {
        if (!m_sealed.empty()) {
            // A batch waits for the owner and the next is full: the kernel
            // holds the rest. Without our read QUdpSocket does not re-arm its
            // notifier, so this costs nothing until handOver() resumes.
            m_readingPaused = true;
            break;
        }
        if (n >= kMaxDatagramsPerWake) {
            more = true; // let queued sends and timers run, then go on
            break;
        }
        const int want = qMin(DatagramBatchReader::kSlots, kMaxDatagramsPerWake - n);
        const int got = m_reader->receive(fd, want);
        for (int i = 0; i < got; ++i) {
            quint32 ip = 0;
            quint16 p = 0;
            if (m_reader->source(i, ip, p)) // an IPv4 protocol: keys and broadcasts are IPv4
                handleDatagram(m_reader->datagram(i), ip, p);
        }
        n += got;
        if (got == want)
            continue;
        const qint64 len = m_socket->readDatagram(m_buffer.data(), qint64(m_buffer.size()), &from, &port);
        if (len < 0)
            break;
        ++n;
        bool ok = false;
        const quint32 ip = from.toIPv4Address(&ok);
        if (ok)
            handleDatagram(QByteArrayView(m_buffer.data(), len), ip, port);
    }
    handOver();
    publishStats();
    if (more && m_socket)
        QMetaObject::invokeMethod(this, &UdpWorker::onReadyRead, Qt::QueuedConnection);
}

void UdpWorker::feed(const QByteArray &datagram, quint32 sourceIp, quint16 sourcePort)
{
    handleDatagram(datagram, sourceIp, sourcePort);
    handOver();
    publishStats();
}

void UdpWorker::handOverTaken()
{
    handOver();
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
    if (type == mtAck) {
        const QByteArray peer = msgheader::senderKey(m.records.header);
        if (m_acks.acknowledge(peer, m.records.text))
            emit acknowledged(fromGbk(peer), m.records.text.toInt());
        return; // acknowledgements are not handed on
    }
    if (awaitsAcknowledgement(type))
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
    const qint64 bytes = eventBytes(out);
    st.messagesDelivered.fetch_add(1, std::memory_order_relaxed);
    addEvent(std::move(out), bytes);
}

qint32 UdpWorker::nextAckId(int msOfDay)
{
    // "1" followed by the time of day as hhmmsszzz. Two acknowledgements in
    // the same millisecond would share an id and the second would be taken
    // for a duplicate at the peer, which then reports a delivered message as
    // lost; so ids never repeat within a run of close values.
    const int h = msOfDay / 3'600'000, m = msOfDay / 60'000 % 60, sec = msOfDay / 1000 % 60, ms = msOfDay % 1000;
    qint32 id = 1'000'000'000 + h * 10'000'000 + m * 100'000 + sec * 1'000 + ms;
    if (id <= m_lastAckId && m_lastAckId - id < 60'000)
        id = m_lastAckId + 1;
    m_lastAckId = id;
    return id;
}

void UdpWorker::sendAcknowledgement(const ReceivedMessage &m)
{
    const LocalTimeCache::Now now = m_localTime.now();
    TMessageRecords ack;
    ack.header = m_ackHeader;
    msgheader::setSendTime(ack.header, now.days);
    ack.text = QByteArray::number(m.datagram.MessageId);
    const auto body = buildBody(ack);
    TDatagramHeader base;
    base.Kind = kKindNetwork;
    base.MessageId = nextAckId(now.msOfDay);
    // Compressed 0: the stored payload is the body itself.
    QList<QByteArray> datagrams = splitPayload(*body, base, isBroadcastTarget(ipText(m.sourceIp)));
    // Queued, and sent together before the batch goes to the owner.
    for (qsizetype i = 0; i < datagrams.size(); ++i)
        m_pendingAcks.push_back({m.sourceIp, m_listenPort, std::move(datagrams[i]), i + 1 == datagrams.size()});
}

void UdpWorker::flushAcknowledgements()
{
    if (m_pendingAcks.empty())
        return;
    QUdpSocket *s = sendSocket();
    const int fd = s ? int(s->socketDescriptor()) : -1;
    if (fd >= 0 && fd != m_ackFamilyFd) {
        m_ackFamily = socketFamily(fd);
        m_ackFamilyFd = fd;
    }
    if (fd >= 0 && m_listenPort != 0)
        sendDatagrams(fd, m_ackFamily, m_pendingAcks, m_ackSent);
    else
        m_ackSent.assign(m_pendingAcks.size(), false);
    EngineStats &st = *m_shared.stats;
    bool ackIntact = true; // an acknowledgement counts when all its datagrams went out
    for (size_t i = 0; i < m_pendingAcks.size(); ++i) {
        if (m_ackSent[i])
            st.datagramsSent.fetch_add(1, std::memory_order_relaxed);
        ackIntact = ackIntact && m_ackSent[i];
        if (m_pendingAcks[i].completesAck) {
            if (ackIntact)
                st.acknowledgementsSent.fetch_add(1, std::memory_order_relaxed);
            ackIntact = true;
        }
    }
    m_pendingAcks.clear();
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
    for (const AckTable::Entry &e : expired)
        addEvent(TUdpTimeout{fromGbk(e.peerKey), e.text, e.header}, e.text.size() * 2 + e.header.size());
    m_pipeline.reassembly().expire(now);
    handOver();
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

void UdpWorker::addEvent(TUdpEvent event, qint64 bytes)
{
    m_batch.push_back(std::move(event));
    m_batchBytes += bytes;
    if (m_batch.size() >= kMaxBatchEvents || m_batchBytes >= kMaxBatchBytes)
        sealBatch();
}

void UdpWorker::sealBatch()
{
    m_sealed.push_back(std::move(m_batch));
    m_batch = {};
    m_batchBytes = 0;
    handOver();
}

void UdpWorker::handOver()
{
    // Acknowledgements leave before the owner sees their messages.
    flushAcknowledgements();
    while (!m_sealed.empty() && offer(m_sealed.front()))
        m_sealed.pop_front();
    if (m_sealed.empty() && !m_batch.empty() && offer(m_batch))
        m_batchBytes = 0;
    // A refused open batch just stays open and goes on filling.
    if (m_readingPaused && m_sealed.empty()) {
        m_readingPaused = false;
        // Queued: this may run inside a read pass.
        QMetaObject::invokeMethod(this, &UdpWorker::onReadyRead, Qt::QueuedConnection);
    }
}

bool UdpWorker::offer(EventBatch &batch)
{
    switch (m_shared.handOver->push(batch)) {
    case HandOver::Push::Full:
        return false;
    case HandOver::Push::QueuedWake:
        if (m_shared.owner)
            QMetaObject::invokeMethod(m_shared.owner, "drainHandOver", Qt::QueuedConnection);
        break;
    case HandOver::Push::Queued:
    case HandOver::Push::Cancelled:
        break;
    }
    return true;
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
