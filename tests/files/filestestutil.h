// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/core/filesendclient.h"
#include "files/core/filesendserver.h"
#include "files/core/transferhead.h"
#include "testsupport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qor::test {

// A head built by hand, byte by byte, independent of the codec.
QByteArray rawHead(char mark, quint8 cmd, qint64 size, qint32 purpose, qint32 context, const QByteArray &name);

// Server events as they arrived on the owner's thread.
struct ServerEvent {
    enum Kind { Begin, Progress, End } kind;
    QString path;
    QString peerIp;
    qint64 value;
    int purpose;
    int context;
};

struct ServerFixture {
    explicit ServerFixture(int readTimeoutMs = 10000, const QString &bindIp = QStringLiteral("127.0.0.1"));
    TFileSendServer server;
    QList<ServerEvent> events;
    QList<ServerEvent> ends() const;
};

// Client events in order.
struct ClientEvent {
    enum Kind { Begin, Progress, End } kind;
    qint64 value;
};

struct ClientFixture {
    explicit ClientFixture(TFileSendClient::Options options = fastOptions());
    static TFileSendClient::Options fastOptions();
    TFileSendClient client;
    QList<ClientEvent> events;
    // Waits for OnEnd; its code, or -100 when none came.
    int waitEnd(int timeoutMs = 20000);
    int endCount() const;
};

// A plain socket talking the protocol by hand: sends bytes, collects
// everything until the server closes.
struct RawPeer {
    explicit RawPeer(quint16 port, const QString &host = QStringLiteral("127.0.0.1"),
                     const QString &bindIp = QString());
    ~RawPeer();
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    void send(const QByteArray &bytes);
    bool waitClosed(int timeoutMs = 10000);
    bool waitBytes(qsizetype n, int timeoutMs = 10000);
};

// A hostile or scripted server: answers the first request with the given
// script (bytes to send), then optionally stays silent.
struct ScriptedServer {
    explicit ScriptedServer(std::function<void(QTcpSocket *, const QByteArray &request)> onRequest);
    QTcpServer server;
    QList<QTcpSocket *> sockets;
    QByteArray lastRequest;
    quint16 port() const { return server.serverPort(); }

private:
    std::function<void(QTcpSocket *, const QByteArray &)> m_onRequest;
};

} // namespace qor::test
