// SPDX-License-Identifier: GPL-3.0-or-later
#include "filestestutil.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace qor::test {

// Lays out one 280-byte head: byte 0 the mark, byte 1 the command, bytes 2 to 7 left zero, the
// size as eight little-endian bytes from offset 8, purpose and context as four little-endian bytes
// each from 16 and 20, the name's length in byte 24 and its bytes from 25 on. A size of 5 sets
// only byte 8 to 5, while (4 << 30) + 10 sets byte 8 to 10 and byte 12 to 1, so both halves of a
// 64-bit size get checked.
QByteArray rawHead(char mark, quint8 cmd, qint64 size, qint32 purpose, qint32 context, const QByteArray &name)
{
    // Every byte not set below stays zero, including the tail after the name.
    QByteArray b(280, '\0');
    b[0] = mark;
    b[1] = char(cmd);
    for (int i = 0; i < 8; ++i)
        b[8 + i] = char(quint64(size) >> (8 * i));
    for (int i = 0; i < 4; ++i) {
        b[16 + i] = char(quint32(purpose) >> (8 * i));
        b[20 + i] = char(quint32(context) >> (8 * i));
    }
    b[24] = char(quint8(name.size()));
    for (int i = 0; i < name.size(); ++i)
        b[25 + i] = name[i];
    return b;
}

// Port 0 lets the system choose a free port, which tests read back through server.port().
ServerFixture::ServerFixture(int readTimeoutMs, const QString &bindIp)
{
    server.SetBindAddress(QHostAddress(bindIp));
    server.SetPort(0);
    server.SetReadTimeout(readTimeoutMs);
    // Each handler has the server as its context object, so it is disconnected when the server is
    // destroyed. The unnamed int argument is dropped, and for OnEnd the result code goes into the
    // value field.
    QObject::connect(&server, &TFileSendServer::OnBegin, &server,
                     [this](const QString &path, const QString &ip, int, qint64 total, int purpose, int context) {
                         events.append({ServerEvent::Begin, path, ip, total, purpose, context});
                     });
    QObject::connect(&server, &TFileSendServer::OnProgress, &server,
                     [this](const QString &path, const QString &ip, int, qint64 sent, int purpose, int context) {
                         events.append({ServerEvent::Progress, path, ip, sent, purpose, context});
                     });
    QObject::connect(&server, &TFileSendServer::OnEnd, &server,
                     [this](const QString &path, const QString &ip, int, int code, int purpose, int context) {
                         events.append({ServerEvent::End, path, ip, code, purpose, context});
                     });
    // Listening has to succeed before any test uses the port; a failure aborts the whole run
    // through qFatal rather than failing one test.
    if (!server.SetActive(true))
        qFatal("cannot listen");
}

// Keeps the End events in arrival order; tests index them by position, so ends()[0] is the first
// connection to finish.
QList<ServerEvent> ServerFixture::ends() const
{
    QList<ServerEvent> out;
    for (const ServerEvent &e : events)
        if (e.kind == ServerEvent::End)
            out.append(e);
    return out;
}

// A 20 ms tick and 3 s connect and read time-outs are short enough for a failing transfer to end
// well within waitEnd's default of 20 s.
TFileSendClient::Options ClientFixture::fastOptions()
{
    TFileSendClient::Options o;
    o.tickMs = 20;
    o.connectTimeoutMs = 3000;
    o.readTimeoutMs = 3000;
    return o;
}

ClientFixture::ClientFixture(TFileSendClient::Options options) : client(options)
{
    // Begin records the announced total, Progress the bytes received so far and End the result
    // code, all in the single value field.
    QObject::connect(&client, &TFileSendClient::OnBegin, &client,
                     [this](const QString &, const QString &, qint64 total, int, int) {
                         events.append({ClientEvent::Begin, total});
                     });
    QObject::connect(&client, &TFileSendClient::OnProgress, &client,
                     [this](const QString &, const QString &, qint64 received, int, int) {
                         events.append({ClientEvent::Progress, received});
                     });
    QObject::connect(&client, &TFileSendClient::OnEnd, &client,
                     [this](const QString &, const QString &, int code, int, int) {
                         events.append({ClientEvent::End, code});
                     });
}

int ClientFixture::endCount() const
{
    int n = 0;
    for (const ClientEvent &e : events)
        n += e.kind == ClientEvent::End;
    return n;
}

// Returns the code of the first End recorded, even when more have arrived; -100 stands for no End
// within timeoutMs.
int ClientFixture::waitEnd(int timeoutMs)
{
    if (!waitUntil([this] { return endCount() > 0; }, timeoutMs))
        return -100;
    for (const ClientEvent &e : events)
        if (e.kind == ClientEvent::End)
            return int(e.value);
    return -100;
}

RawPeer::RawPeer(quint16 port, const QString &host, const QString &bindIp)
{
    // Everything that arrives is appended to received, so tests can compare the whole reply byte
    // for byte.
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { received += socket.readAll(); });
    // On disconnect the bytes still buffered are collected before closed is set, so a test that
    // waits for closed sees the full reply.
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] {
        if (socket.isOpen())
            received += socket.readAll();
        closed = true;
    });
    if (!bindIp.isEmpty())
        socket.bind(QHostAddress(bindIp));
    socket.connectToHost(host, port);
}

// Drops the socket's signal connections first. The socket is declared first, so it is destroyed
// last, and a disconnected signal raised during its destruction would otherwise run the handler
// above against received after received is gone.
RawPeer::~RawPeer()
{
    socket.disconnect();
}

void RawPeer::send(const QByteArray &bytes)
{
    socket.write(bytes);
}

bool RawPeer::waitClosed(int timeoutMs)
{
    return waitUntil([this] { return closed; }, timeoutMs);
}

bool RawPeer::waitBytes(qsizetype n, int timeoutMs)
{
    return waitUntil([this, n] { return received.size() >= n; }, timeoutMs);
}

// Each accepted socket collects exactly one 280-byte head in its own buffer and reads no further,
// so any later bytes stay in the socket. Once the head is complete it is stored in lastRequest and
// handed to the script one time; later reads are ignored.
ScriptedServer::ScriptedServer(std::function<void(QTcpSocket *, const QByteArray &)> onRequest)
    : m_onRequest(std::move(onRequest))
{
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
        // Drains every pending connection, since one newConnection signal may stand for several.
        while (QTcpSocket *s = server.nextPendingConnection()) {
            sockets.append(s);
            // The buffer is held by a shared pointer that the readyRead lambda captures by copy,
            // so it lives as long as that connection does.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                if (buffer->size() >= 280)
                    return;
                *buffer += s->read(280 - buffer->size());
                if (buffer->size() == 280) {
                    lastRequest = *buffer;
                    m_onRequest(s, *buffer);
                }
            });
        }
    });
    // Listens on localhost on a port the system chooses, returned by port().
    server.listen(QHostAddress::LocalHost, 0);
}

} // namespace qor::test
