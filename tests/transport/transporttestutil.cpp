// SPDX-License-Identifier: GPL-3.0-or-later
#include "transporttestutil.h"

#include "transport/core/fragmenter.h"
#include "transport/core/msgheader.h"
#include "transport/core/payloadcodec.h"

#include <QRandomGenerator>

namespace qor::test {

QByteArray hex(const char *text)
{
    QByteArray t(text);
    // Spaces are removed first so that callers can group bytes for readability.
    t.replace(' ', "");
    return QByteArray::fromHex(t);
}

QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

QByteArray makeHeader(quint16 type, const QByteArray &senderKey, char marker)
{
    // Bytes 0 to 3 stay zero and act as the length field, which record() or the tests fill in.
    QByteArray h(transport::kMsgHeaderSize, '\0');
    transport::msgheader::setType(h, type);
    h[6] = 1;
    h[7] = marker;
    transport::msgheader::setSenderKey(h, senderKey);
    return h;
}

QByteArray makeBlock(int size, char fill)
{
    QByteArray b(size, fill);
    // Zeroes the length field, leaving size − 4 fill bytes after it.
    std::memset(b.data(), 0, 4);
    return b;
}

QByteArray noiseText(int n, quint32 seed)
{
    QByteArray t(n, '\0');
    quint32 x = seed;
    for (char &c : t) {
        // A linear congruential step whose top eight bits, taken modulo 26, pick a letter, so a
        // given seed always yields the same text.
        x = x * 1664525u + 1013904223u;
        c = char('a' + (x >> 24) % 26);
    }
    return t;
}

quint16 LoopbackPort::pick(const QList<QHostAddress> &addresses)
{
    // Tries up to 200 random ports in [20000, 60000) and accepts one only if an exclusive bind
    // succeeds on every address. Each test socket closes when it leaves scope, which frees the
    // port again. Returns 0 if no attempt succeeds.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint16 port = quint16(QRandomGenerator::global()->bounded(20000, 60000));
        bool free = true;
        for (const QHostAddress &a : addresses) {
            QUdpSocket s;
            if (!s.bind(a, port, QAbstractSocket::DontShareAddress)) {
                free = false;
                break;
            }
        }
        if (free)
            return port;
    }
    return 0;
}

RawPeer::RawPeer(const QHostAddress &address, quint16 port)
{
    // A failed bind is kept in m_ok for ok() to report, not thrown.
    m_ok = m_socket.bind(address, port, QAbstractSocket::DontShareAddress);
}

void RawPeer::send(const QByteArray &datagram, const QHostAddress &to, quint16 port)
{
    m_socket.writeDatagram(datagram, to, port);
}

std::optional<QByteArray> RawPeer::receive(int timeoutMs)
{
    // Waits only when nothing is already queued. Returns empty if no datagram arrives within
    // timeoutMs.
    if (!m_socket.hasPendingDatagrams() && !m_socket.waitForReadyRead(timeoutMs))
        return std::nullopt;
    // Sizes the buffer to the next datagram so that one read takes it whole.
    QByteArray d(int(m_socket.pendingDatagramSize()), '\0');
    m_socket.readDatagram(d.data(), d.size());
    return d;
}

QList<QByteArray> encodeMessage(const transport::TMessageRecords &records, qint32 messageId, bool broadcast,
                                quint8 compressed)
{
    transport::PayloadCodec codec;
    // Dereferences without checking, so records must carry a type that has a class and a body that
    // fits the codec's 65535-byte limit.
    const auto body = transport::buildBody(records);
    const auto payload = codec.encode(*body, 0, compressed);
    transport::TDatagramHeader base;
    base.Compressed = compressed;
    // Every fragment comes from this base header, so all of them share Compressed and MessageId.
    base.MessageId = messageId;
    return transport::splitPayload(*payload, base, broadcast);
}

} // namespace qor::test
