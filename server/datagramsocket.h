// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

class QSocketNotifier;

namespace qor {

// The server's IPv4 UDP socket, read and written in batches: a login among
// thousands of users sends thousands of small datagrams and heartbeats come
// in thousands a second, and what they cost is the system call per datagram,
// not the bytes. Datagrams to send are gathered and go out in one sendmmsg
// call, in the order given; waiting ones are read with recvmmsg.
class TDatagramSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatch = 64;
    using Seen = std::function<void(QByteArrayView data, quint32 ip, quint16 port)>;

    explicit TDatagramSocket(QObject *parent = nullptr);
    ~TDatagramSocket() override;

    // ipv4 0 listens on every address; port 0 takes a free one.
    bool bind(quint32 ipv4, quint16 port, int bufferBytes, QString *error);
    quint16 localPort() const { return m_port; }

    // Reads up to max waiting datagrams; calls seen for each one of at most
    // maxBytes and counts the longer ones in tooLong. Returns how many were read.
    int receive(int max, int maxBytes, const Seen &seen, quint64 &tooLong);
    // No readyRead for ms: datagrams arriving meanwhile gather and are read in
    // one go, instead of a wake-up and three system calls for each.
    void rest(int ms);

    // Queued; goes out at flush(), or at once when a batch is full.
    void send(const QByteArray &text, quint32 ipv4, quint16 port);
    // Sends what is queued; returns how many datagrams the kernel refused (a full
    // send buffer, an unreachable address), dropped as a single send would drop them.
    int flush();

signals:
    void readyRead();

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_rest;
    int m_refused = 0; // by flushes that a full batch forced, reported at the next flush()

    std::array<QByteArray, kBatch> m_outText;
    std::array<sockaddr_in, kBatch> m_outTo{};
    std::array<iovec, kBatch> m_outParts{};
    std::array<mmsghdr, kBatch> m_outHeaders{};
    int m_outCount = 0;
    int sendQueued();

    static constexpr int kReadBatch = 16;
    std::vector<char> m_inBuffer;
    std::array<sockaddr_in, kReadBatch> m_inFrom{};
    std::array<iovec, kReadBatch> m_inParts{};
    std::array<mmsghdr, kReadBatch> m_inHeaders{};
};

} // namespace qor
