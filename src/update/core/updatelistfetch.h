// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace qor {

// One HTTP GET of a bounded body (the update list, advertising files): follows
// redirects, gives up after 10 s without data, refuses bodies over the limit
// (64 KiB unless given). Never blocks; ends with finished(). Lives on the
// thread that created it, with its own network access manager.
class TUpdateListFetch : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;
    static constexpr qint64 kMaxBytes = 64 * 1024;

    explicit TUpdateListFetch(QObject *parent = nullptr);
    ~TUpdateListFetch() override;

    // False when a fetch is already running.
    bool start(const QUrl &address, int timeoutMs = kTimeoutMs, qint64 maxBytes = kMaxBytes);
    bool busy() const { return !m_reply.isNull(); }
    // Drops a running fetch; finished() is not emitted for it.
    void cancel();

signals:
    // ok false: unreachable, an HTTP error, a time-out or an oversized reply.
    void finished(bool ok, const QByteArray &body);

private:
    void onReadyRead();
    void onFinished();

    QNetworkAccessManager *m_net = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    qint64 m_maxBytes = kMaxBytes;
    bool m_tooLarge = false;
};

} // namespace qor
