// SPDX-License-Identifier: GPL-3.0-or-later
#include "datagramsocket.h"

#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qor {

TDatagramSocket::TDatagramSocket(QObject *parent) : QObject(parent)
{
    // The rest timer fires once per rest call and re-enables the read notifier afterwards.
    // PreciseTimer keeps the pause close to the requested milliseconds.
    m_rest.setSingleShot(true);
    m_rest.setTimerType(Qt::PreciseTimer);
    connect(&m_rest, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

TDatagramSocket::~TDatagramSocket()
{
    // The notifier is removed before the descriptor is closed, so it never watches a closed
    // descriptor.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TDatagramSocket::bind(quint32 ipv4, quint16 port, int bufferBytes, QString *error)
{
    // If socket() fails, m_fd is negative, and the combined check below reports that errno.
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(ipv4);
    socklen_t len = sizeof at;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&at), &len) != 0) {
        // strerror is taken before close runs, so the message describes the failing call.
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_port = ntohs(at.sin_port);
    // Asked for, not insisted on: the kernel caps it at its own maximum.
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TDatagramSocket::readyRead);
    return true;
}

int TDatagramSocket::receive(int max, int maxBytes, const Seen &seen, quint64 &tooLong)
{
    // One byte more than allowed, so a datagram over the limit shows as one.
    const size_t slot = size_t(maxBytes) + 1;
    // The buffer is resized only when maxBytes changes. For example, maxBytes 512 gives 513-byte
    // slots, one per message of a batch.
    if (m_inBuffer.size() != slot * kReadBatch)
        m_inBuffer.assign(slot * kReadBatch, 0);
    int read = 0;
    while (m_fd >= 0 && read < max) {
        const int want = std::min(kReadBatch, max - read);
        for (int i = 0; i < want; ++i) {
            m_inParts[size_t(i)] = iovec{m_inBuffer.data() + size_t(i) * slot, slot};
            msghdr &h = m_inHeaders[size_t(i)].msg_hdr;
            h = msghdr{};
            h.msg_name = &m_inFrom[size_t(i)];
            h.msg_namelen = sizeof(sockaddr_in);
            h.msg_iov = &m_inParts[size_t(i)];
            h.msg_iovlen = 1;
        }
        const int n = ::recvmmsg(m_fd, m_inHeaders.data(), unsigned(want), MSG_DONTWAIT, nullptr);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN means the queue is empty. Any other error ends this pass and is left for the
            // next readiness.
            break; // nothing waits, or an error the next readiness reports again
        }
        for (int i = 0; i < n; ++i) {
            const mmsghdr &m = m_inHeaders[size_t(i)];
            // A datagram longer than maxBytes fills the whole extra byte or sets MSG_TRUNC. In
            // either case it is counted and skipped, not handed to seen.
            if (m.msg_len > unsigned(maxBytes) || (m.msg_hdr.msg_flags & MSG_TRUNC)) {
                ++tooLong;
                continue;
            }
            const sockaddr_in &from = m_inFrom[size_t(i)];
            seen(QByteArrayView(m_inBuffer.data() + size_t(i) * slot, qsizetype(m.msg_len)),
                 ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
        }
        read += n;
        // A short batch means the kernel queue ran dry, so no further call is made.
        if (n < want)
            break; // drained
    }
    return read;
}

void TDatagramSocket::rest(int ms)
{
    // Resting needs a bound socket, and a second call during a rest neither extends nor restarts
    // it.
    if (!m_notifier || m_rest.isActive())
        return;
    m_notifier->setEnabled(false);
    m_rest.start(ms);
}

void TDatagramSocket::send(const QByteArray &text, quint32 ipv4, quint16 port)
{
    // A full batch is sent before queuing, and its refusals accumulate in m_refused until flush
    // reports them.
    if (m_outCount == kBatch)
        m_refused += sendQueued();
    const size_t i = size_t(m_outCount++);
    m_outText[i] = text; // shared, not copied: held until sent
    sockaddr_in &to = m_outTo[i];
    to = sockaddr_in{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(ipv4);
    m_outParts[i] = iovec{const_cast<char *>(m_outText[i].constData()), size_t(m_outText[i].size())};
    msghdr &h = m_outHeaders[i].msg_hdr;
    h = msghdr{};
    h.msg_name = &to;
    h.msg_namelen = sizeof to;
    h.msg_iov = &m_outParts[i];
    h.msg_iovlen = 1;
}

int TDatagramSocket::flush()
{
    const int refused = m_refused + sendQueued();
    m_refused = 0;
    return refused;
}

int TDatagramSocket::sendQueued()
{
    int sent = 0, refused = 0;
    while (m_fd >= 0 && sent < m_outCount) {
        const int n = ::sendmmsg(m_fd, m_outHeaders.data() + sent, unsigned(m_outCount - sent), MSG_DONTWAIT);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // A hard error on the first message skips only that message, so the rest of the batch
            // is tried again.
            ++sent; // this one's destination refused it; the rest may still go
            ++refused;
        } else
            break; // the send buffer is full: the rest is dropped, as a plain send would drop it
    }
    // Messages left unsent after a full send buffer count as refused too.
    refused += m_outCount - sent;
    // Releasing each held text lets the buffers go once the batch is done.
    for (int i = 0; i < m_outCount; ++i)
        m_outText[size_t(i)] = QByteArray();
    m_outCount = 0;
    return refused;
}

} // namespace qor
