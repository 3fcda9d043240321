// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/streamsocket.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor::files {

namespace {

// sendfile has no MSG_NOSIGNAL: a peer gone meanwhile raises SIGPIPE, whose
// default ends the process. The signal is blocked around the call and the
// one the call raised is taken back before it would be delivered.
ssize_t sendFileQuietly(int socket, int file, off_t *offset, size_t n, int *error)
{
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    ssize_t sent;
    do
        sent = ::sendfile(socket, file, offset, n);
    while (sent < 0 && errno == EINTR);
    *error = errno;
    if (sent < 0 && *error == EPIPE && !sigismember(&old, SIGPIPE)) {
        const timespec none{};
        while (::sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return sent;
}

} // namespace

StreamSocket::StreamSocket(QObject *parent) : QObject(parent) {}

StreamSocket::~StreamSocket()
{
    abort();
}

bool StreamSocket::open(int descriptor)
{
    m_fd = descriptor;
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::getpeername(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        abort();
        return false;
    }
    m_peerAddress = QHostAddress(reinterpret_cast<const sockaddr *>(&address));
    if (address.ss_family == AF_INET)
        m_peerPort = ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    else if (address.ss_family == AF_INET6)
        m_peerPort = ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    // Small writes are gathered here or sent with MSG_MORE before a body, so
    // whatever is sent on its own (a closing head) should leave at once
    // rather than wait for the receiver's acknowledgement.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &StreamSocket::onReadable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &StreamSocket::onWritable);
    return true;
}

void StreamSocket::setReadLimit(qint64 bytes)
{
    m_readLimit = bytes;
    updateNotifiers();
}

QByteArray StreamSocket::read(qint64 n)
{
    const QByteArray taken = m_in.left(n);
    m_in.remove(0, taken.size());
    updateNotifiers();
    return taken;
}

void StreamSocket::write(const QByteArray &bytes)
{
    compact();
    m_out.append(bytes);
    updateNotifiers();
}

bool StreamSocket::writeFile(int fd, qint64 offset, qint64 n)
{
    compact();
    const qsizetype start = m_out.size();
    m_out.resize(start + n);
    char *into = m_out.data() + start;
    while (n > 0) {
        const ssize_t got = ::pread(fd, into, size_t(n), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            m_out.resize(start);
            return false;
        }
        into += got;
        offset += got;
        n -= got;
    }
    updateNotifiers();
    return true;
}

void StreamSocket::trim()
{
    if (bytesToWrite() == 0) {
        m_out = QByteArray();
        m_outPos = 0;
        return;
    }
    m_out.remove(0, m_outPos);
    m_outPos = 0;
    m_out.squeeze();
}

void StreamSocket::compact()
{
    // Sent bytes are dropped from the front only once they are the larger
    // part, so a reader that takes a little at a time costs no copying of
    // the whole buffer per piece.
    if (m_outPos == 0 || m_outPos < m_out.size() / 2)
        return;
    const qsizetype left = m_out.size() - m_outPos;
    std::memmove(m_out.data(), m_out.constData() + m_outPos, size_t(left));
    m_out.resize(left);
    m_outPos = 0;
}

qint64 StreamSocket::sendFile(int fd, qint64 offset, qint64 n)
{
    if (m_fd < 0)
        return Failed;
    // The body follows at once: what is buffered (its head) leaves with it.
    if (!flush(MSG_MORE))
        return Failed;
    if (bytesToWrite() > 0) {
        waitForRoom();
        return Full;
    }
    off_t at = off_t(offset);
    int error = 0;
    const ssize_t sent = sendFileQuietly(m_fd, fd, &at, size_t(n), &error);
    if (sent > 0)
        return sent;
    if (sent == 0) // the file ends before offset
        return Failed;
    if (error == EAGAIN || error == EWOULDBLOCK) {
        waitForRoom();
        return Full;
    }
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
        return Unsupported;
    return Failed;
}

void StreamSocket::waitForRoom()
{
    m_wantRoom = true;
    updateNotifiers();
}

void StreamSocket::disconnectFromHost()
{
    m_closing = true;
    if (bytesToWrite() > 0) {
        updateNotifiers();
        return;
    }
    abort();
    emit disconnected();
}

void StreamSocket::abort()
{
    if (m_fd < 0)
        return;
    // The notifiers stay, switched off: this may run inside their own signal.
    if (m_readNotifier) {
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
    }
    ::close(m_fd);
    m_fd = -1;
    m_in = QByteArray();
    m_out = QByteArray();
    m_outPos = 0;
    m_wantRoom = false;
}

void StreamSocket::onReadable()
{
    const qint64 room = m_readLimit - m_in.size();
    if (room <= 0) {
        updateNotifiers();
        return;
    }
    const qsizetype start = m_in.size();
    m_in.resize(start + room);
    ssize_t got;
    do
        got = ::recv(m_fd, m_in.data() + start, size_t(room), 0);
    while (got < 0 && errno == EINTR);
    const int error = errno;
    m_in.resize(start + qMax<ssize_t>(got, 0));
    if (got > 0) {
        updateNotifiers();
        emit readyRead();
        return;
    }
    if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK))
        return;
    // The peer closed (or reset) the connection.
    fail();
}

void StreamSocket::onWritable()
{
    const qint64 before = bytesToWrite();
    if (!flush(0)) {
        fail();
        return;
    }
    if (m_closing) {
        if (bytesToWrite() == 0) {
            abort();
            emit disconnected();
        }
        return;
    }
    if (bytesToWrite() == before && !m_wantRoom)
        return;
    m_wantRoom = false;
    updateNotifiers();
    emit writable();
}

bool StreamSocket::flush(int flags)
{
    while (m_outPos < m_out.size()) {
        const ssize_t n = ::send(m_fd, m_out.constData() + m_outPos, size_t(m_out.size() - m_outPos),
                                 flags | MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_outPos += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return false;
    }
    if (m_outPos == m_out.size()) {
        m_out.resize(0); // the memory stays for the next piece; trim() gives it back
        m_outPos = 0;
    }
    updateNotifiers();
    return true;
}

void StreamSocket::updateNotifiers()
{
    if (m_fd < 0 || !m_readNotifier)
        return;
    m_readNotifier->setEnabled(m_in.size() < m_readLimit);
    m_writeNotifier->setEnabled(m_wantRoom || bytesToWrite() > 0);
}

void StreamSocket::fail()
{
    abort();
    emit disconnected();
}

} // namespace qor::files
