// SPDX-License-Identifier: GPL-3.0-or-later
#include "localhttpserver.h"

#include <QTcpSocket>

namespace qor::test {

LocalHttpServer::LocalHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onConnection);
}

bool LocalHttpServer::listen()
{
    // Port 0 lets the system choose a free port, so port(), host() and url() only give a usable
    // address after this has returned true.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QString LocalHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://") + host() + path;
}

void LocalHttpServer::onConnection()
{
    // One newConnection signal can stand for several waiting clients, so the loop takes every
    // pending socket.
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void LocalHttpServer::onReadable(QTcpSocket *socket)
{
    // A request can arrive in several pieces, so bytes gather per socket until the blank line that
    // ends the headers; any request body is never read.
    QByteArray &buf = m_pending[socket];
    buf += socket->readAll();
    const int end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // A request line such as "GET /a/b HTTP/1.1" splits on spaces into three parts, and part 1,
    // "/a/b", is the path; with fewer than two parts the path is empty and is still recorded.
    const QList<QByteArray> first = buf.left(buf.indexOf("\r\n")).split(' ');
    m_pending.remove(socket);
    const QString path = first.size() >= 2 ? QString::fromLatin1(first.at(1)) : QString();
    m_requests.append(path);
    const auto it = m_answers.constFind(path);
    // Any path without an answer gets status 404 with the body "missing".
    const Answer a = it == m_answers.constEnd() ? Answer{404, "missing", {}, -1} : *it;
    QByteArray head = "HTTP/1.0 " + QByteArray::number(a.status) + " X\r\n";
    head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    if (!a.location.isEmpty())
        head += "Location: " + a.location + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // With stallAfter 10 and a 1000-byte body, the header announces 1000 bytes but only 10 follow,
    // so the client waits until its own timeout.
    if (a.stallAfter >= 0) {
        socket->write(a.body.left(a.stallAfter));
        return; // keeps the connection open without another byte
    }
    socket->write(a.body);
    socket->disconnectFromHost();
}

} // namespace qor::test
