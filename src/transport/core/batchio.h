// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <vector>

struct mmsghdr;

namespace qor::transport {

// Many datagrams per system call on a non-blocking UDP descriptor: the
// receive path's cost is mostly per call, not per byte.

// Address family of a socket's local address (AF_INET, AF_INET6), 0 when unknown.
int socketFamily(int fd);

class DatagramBatchReader {
public:
    static constexpr int kSlots = 32;
    // Every slot holds the largest UDP datagram, so nothing is ever cut.
    static constexpr int kSlotBytes = 65536;

    DatagramBatchReader();
    ~DatagramBatchReader();

    // Datagrams read (at most min(max, kSlots)); 0 when none was waiting or
    // on an error, which the caller's next plain read then reports.
    int receive(int fd, int max);
    QByteArrayView datagram(int i) const;
    // The IPv4 sender (also from an IPv4-mapped IPv6 address); false otherwise.
    bool source(int i, quint32 &ip, quint16 &port) const;

private:
    struct Slots;
    std::unique_ptr<Slots> m_slots;
    std::unique_ptr<char[]> m_buffers; // untouched pages cost no memory
};

struct OutgoingDatagram {
    quint32 ip = 0;
    quint16 port = 0;
    QByteArray bytes;
    bool completesAck = false; // last datagram of an acknowledgement
};

// Sends each datagram to its IPv4 address over fd (a socket of `family`);
// sent[i] tells whether datagram i went out. A datagram the kernel refuses
// is lost, as a lost datagram would be; the rest are still tried.
void sendDatagrams(int fd, int family, const std::vector<OutgoingDatagram> &datagrams, std::vector<bool> &sent);

} // namespace qor::transport
