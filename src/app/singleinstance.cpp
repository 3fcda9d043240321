// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace qor {

namespace {
// The request line the server compares byte for byte; the newline lets the server wait for a whole
// line with canReadLine.
const QByteArray kShow = QByteArrayLiteral("show\n");
}

// The name depends only on the data root. It uses the canonical path when the folder exists, so
// symlinks are resolved and two spellings of one root give one name; otherwise it uses the cleaned
// absolute path. The first 16 hex digits of its SHA-256 follow the prefix, which keeps the name
// short and free of path characters.
QString TSingleInstance::serverName(const QString &dataRoot)
{
    const QString root = QDir(dataRoot).canonicalPath().isEmpty() ? QDir::cleanPath(QDir(dataRoot).absolutePath())
                                                                  : QDir(dataRoot).canonicalPath();
    const QByteArray hash = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("Orvane") + QString::fromLatin1(hash);
}

TSingleInstance::TSingleInstance(const QString &dataRoot, QObject *parent)
    : QObject(parent), m_name(serverName(dataRoot))
{
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::notifyRunning(int timeoutMs)
{
    QLocalSocket socket;
    // The client needs the same abstract-namespace option as the server, or it would look for a
    // socket file and never reach the running copy.
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(m_name);
    // No server answering within the timeout means no copy is running; main then calls listen().
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShow);
    socket.waitForBytesWritten(timeoutMs);
    // The answer tells that the first copy took the request.
    socket.waitForReadyRead(timeoutMs);
    // The result is true even when no answer came in time, because a connection alone shows that
    // another process holds the name.
    socket.disconnectFromServer();
    return true;
}

bool TSingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // An abstract name leaves nothing behind after a crash.
    m_server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    // Fails when another process took the name after notifyRunning; main then tries notifyRunning
    // once more.
    if (!m_server->listen(m_name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One newConnection signal can stand for several clients, so every pending socket is
        // drained.
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // Partial data stays buffered until a whole line arrives on a later readyRead.
                if (!s->canReadLine())
                    return;
                const QByteArray line = s->readLine();
                // Any line other than exactly "show\n" gets no answer, and the connection is
                // closed either way.
                if (line == kShow) {
                    emit showRequested();
                    s->write("ok\n");
                    s->flush();
                }
                s->disconnectFromServer();
            });
        }
    });
    return true;
}

} // namespace qor
