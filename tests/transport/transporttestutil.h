// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transport/core/messagebody.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUdpSocket>
#include <memory>

namespace qor::test {

// Bytes from a hex text; spaces are ignored.
QByteArray hex(const char *text);
QByteArray zeros(int n);

// An 88-byte message header with type, sender key and a marker byte in the
// sender-name field so copies can be told apart.
QByteArray makeHeader(quint16 type, const QByteArray &senderKey = "00AABBCCDDEE", char marker = 'N');
// A fixed record of `size` bytes filled with `fill` (length field left 0).
QByteArray makeBlock(int size, char fill);
// Letters that do not compress much, the same for the same seed.
QByteArray noiseText(int n, quint32 seed = 1);

// A loopback address and a port free on every address the test uses; each
// test process picks its own port so runs sharing the machine do not meet.
struct LoopbackPort {
    static quint16 pick(const QList<QHostAddress> &addresses);
};

// A plain socket standing in for a peer built to the same format.
class RawPeer {
public:
    RawPeer(const QHostAddress &address, quint16 port);
    bool ok() const { return m_ok; }
    void send(const QByteArray &datagram, const QHostAddress &to, quint16 port);
    // Waits for the next datagram (runs no event loop).
    std::optional<QByteArray> receive(int timeoutMs = 2000);
    bool hasPending() { return m_socket.hasPendingDatagrams(); }

private:
    QUdpSocket m_socket;
    bool m_ok = false;
};

// Encoded datagrams of one message as the format defines them.
QList<QByteArray> encodeMessage(const transport::TMessageRecords &records, qint32 messageId, bool broadcast = false,
                                quint8 compressed = 1);

} // namespace qor::test
