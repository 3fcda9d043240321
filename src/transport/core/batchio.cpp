// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/batchio.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qor::transport {

namespace {

// IPv4 destination as the socket's family wants it.
socklen_t writeAddress(sockaddr_storage &to, int family, quint32 ip, quint16 port)
{
    // Zeroing the whole storage first leaves bytes 0 to 9 of an IPv6 address at zero, which the
    // IPv4-mapped form needs, and clears the IPv6 flow and scope fields.
    std::memset(&to, 0, sizeof to);
    if (family == AF_INET6) {
        auto &a = reinterpret_cast<sockaddr_in6 &>(to);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        a.sin6_addr.s6_addr[10] = 0xff;
        a.sin6_addr.s6_addr[11] = 0xff;
        const quint32 be = htonl(ip);
        std::memcpy(&a.sin6_addr.s6_addr[12], &be, 4);
        return sizeof a;
    }
    // Any other family, including the 0 that socketFamily reports when it cannot tell, gets a
    // plain IPv4 address.
    auto &a = reinterpret_cast<sockaddr_in &>(to);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(ip);
    return sizeof a;
}

} // namespace

int socketFamily(int fd)
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return 0;
    return a.ss_family;
}

struct DatagramBatchReader::Slots {
    std::array<mmsghdr, kSlots> msgs{};
    std::array<iovec, kSlots> iov{};
    std::array<sockaddr_storage, kSlots> from{};
};

DatagramBatchReader::DatagramBatchReader()
    : m_slots(std::make_unique<Slots>()), m_buffers(new char[size_t(kSlots) * kSlotBytes])
{
}

DatagramBatchReader::~DatagramBatchReader() = default;

int DatagramBatchReader::receive(int fd, int max)
{
    // A negative max clamps to 0 and returns without a system call; 100 becomes kSlots (32).
    const int n = qBound(0, max, kSlots);
    if (fd < 0 || n == 0)
        return 0;
    Slots &s = *m_slots;
    // Each header is rebuilt on every call because recvmmsg overwrites msg_namelen and msg_len,
    // and slot i always points at buffer i, so datagram(i) finds its bytes at i * kSlotBytes.
    for (int i = 0; i < n; ++i) {
        s.iov[i] = {m_buffers.get() + size_t(i) * kSlotBytes, size_t(kSlotBytes)};
        msghdr &h = s.msgs[i].msg_hdr;
        h = msghdr{};
        h.msg_name = &s.from[i];
        h.msg_namelen = sizeof(sockaddr_storage);
        h.msg_iov = &s.iov[i];
        h.msg_iovlen = 1;
        s.msgs[i].msg_len = 0;
    }
    int got;
    do {
        // MSG_DONTWAIT makes an empty queue fail at once instead of blocking; only EINTR is
        // retried, and any other failure becomes 0.
        got = ::recvmmsg(fd, s.msgs.data(), unsigned(n), MSG_DONTWAIT, nullptr);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? 0 : got;
}

QByteArrayView DatagramBatchReader::datagram(int i) const
{
    // msg_len is the byte count recvmmsg stored for this slot during the last receive.
    return QByteArrayView(m_buffers.get() + size_t(i) * kSlotBytes, qsizetype(m_slots->msgs[i].msg_len));
}

bool DatagramBatchReader::source(int i, quint32 &ip, quint16 &port) const
{
    const sockaddr_storage &a = m_slots->from[i];
    if (a.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(a);
        ip = ntohl(v4.sin_addr.s_addr);
        port = ntohs(v4.sin_port);
        return true;
    }
    if (a.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(a);
        // A real IPv6 sender has no 32-bit IPv4 form, so it is reported as false.
        if (!IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            return false;
        quint32 be;
        std::memcpy(&be, &v6.sin6_addr.s6_addr[12], 4);
        ip = ntohl(be);
        port = ntohs(v6.sin6_port);
        return true;
    }
    return false;
}

void sendDatagrams(int fd, int family, const std::vector<OutgoingDatagram> &datagrams, std::vector<bool> &sent)
{
    constexpr int kBurst = 64;
    // Starting from all false means datagrams never sent, including all of them when fd is
    // negative, read as not sent.
    sent.assign(datagrams.size(), false);
    if (fd < 0)
        return;
    std::array<mmsghdr, kBurst> msgs;
    std::array<iovec, kBurst> iov;
    std::array<sockaddr_storage, kBurst> to;
    size_t at = 0;
    while (at < datagrams.size()) {
        // At most 64 per call: 150 datagrams go as 64, 64 and 22 when the kernel takes them all.
        const int n = int(qMin<size_t>(kBurst, datagrams.size() - at));
        for (int i = 0; i < n; ++i) {
            const OutgoingDatagram &d = datagrams[at + size_t(i)];
            // sendmmsg only reads the bytes; the cast just fits iovec's non-const base pointer.
            iov[i] = {const_cast<char *>(d.bytes.constData()), size_t(d.bytes.size())};
            msghdr &h = msgs[i].msg_hdr;
            h = msghdr{};
            h.msg_namelen = writeAddress(to[i], family, d.ip, d.port);
            h.msg_name = &to[i];
            h.msg_iov = &iov[i];
            h.msg_iovlen = 1;
            msgs[i].msg_len = 0;
        }
        int done;
        do {
            done = ::sendmmsg(fd, msgs.data(), unsigned(n), 0);
        } while (done < 0 && errno == EINTR);
        // A failure means the datagram at `at` went nowhere, so stepping past it keeps the loop
        // moving; a partial send instead resumes at the first datagram not taken.
        if (done <= 0) {
            ++at; // refused: that one is lost
            continue;
        }
        for (int i = 0; i < done; ++i)
            sent[at + size_t(i)] = true;
        at += size_t(done);
    }
}

} // namespace qor::transport
