// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace qor::test {

// A small HTTP/1.0 server on 127.0.0.1 for the update tests. Each path gets a
// canned answer; unknown paths get 404. Lives on the test's thread.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray location; // for 3xx
        // Bytes of body sent before the server stops sending (and keeps the
        // connection open); -1 sends everything.
        qint64 stallAfter = -1;
    };

    LocalHttpServer();
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString host() const; // "127.0.0.1:port"
    QString url(const QString &path) const;

    void set(const QString &path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    void setBody(const QString &path, const QByteArray &body) { set(path, Answer{200, body, {}, -1}); }
    QList<QString> requests() const { return m_requests; }

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QList<QString> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace qor::test
