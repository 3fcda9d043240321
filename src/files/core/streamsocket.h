// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QSocketNotifier;

namespace qor::files {

// A connected TCP socket owned by its descriptor, on the thread that opened
// it, for a side that mostly sends: small writes gather in a buffer, file
// bodies go from the file's descriptor to the socket without passing through
// user memory. QTcpSocket can neither hand its descriptor over for that nor
// share its readiness notifications, so this socket keeps its own.
class StreamSocket : public QObject {
    Q_OBJECT
public:
    // What sendFile() returns besides a count of bytes sent.
    enum SendResult : qint64 {
        Full = 0,         // no room now: writable() follows when there is
        Unsupported = -1, // not for this file (or system): copy it through writeFile()
        Failed = -2,      // the file ended sooner or a read or the connection failed
    };

    explicit StreamSocket(QObject *parent = nullptr);
    ~StreamSocket() override;

    // Takes the connected descriptor; false (and closed) when it cannot be used.
    bool open(int descriptor);
    QHostAddress peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }

    // Reading pauses while this much is unread; the kernel holds the rest.
    void setReadLimit(qint64 bytes);
    qint64 bytesAvailable() const { return m_in.size(); }
    QByteArray read(qint64 n);

    // Buffered, sent as the socket takes it.
    void write(const QByteArray &bytes);
    // Buffers exactly n bytes of the file fd from offset; false when the
    // file ends sooner or cannot be read.
    bool writeFile(int fd, qint64 offset, qint64 n);
    qint64 bytesToWrite() const { return m_out.size() - m_outPos; }
    // Gives back buffer memory beyond what is still to be sent.
    void trim();

    // Sends the buffer, then up to n bytes of the file fd from offset
    // straight to the socket: the bytes of the file sent, or a SendResult.
    qint64 sendFile(int fd, qint64 offset, qint64 n);
    // writable() at the next turn of the event loop that finds room.
    void waitForRoom();

    // Closes once the buffer is sent; disconnected() then (at once when
    // nothing is buffered).
    void disconnectFromHost();
    // Closes at once, dropping the buffer, without signals.
    void abort();

signals:
    void readyRead();
    // Buffered bytes went out, or there is room again after waitForRoom()
    // or a full sendFile().
    void writable();
    // The peer closed, the connection failed, or a graceful close is done.
    void disconnected();

private:
    void onReadable();
    void onWritable();
    // Sends what the socket takes; false when the connection failed.
    bool flush(int flags);
    void compact();
    void updateNotifiers();
    void fail();

    int m_fd = -1;
    QHostAddress m_peerAddress;
    quint16 m_peerPort = 0;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_in;
    qint64 m_readLimit = 65536;
    QByteArray m_out;
    qsizetype m_outPos = 0;
    bool m_wantRoom = false;
    bool m_closing = false;
};

} // namespace qor::files
