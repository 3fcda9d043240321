#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace qor {

// One HTTP GET of a small text (the update list): follows redirects, gives up
// after 10 s without data, refuses bodies over 64 KiB. Never blocks; ends with
// finished(). Lives on the thread that created it.
class TUpdateListFetch : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;
    static constexpr qint64 kMaxBytes = 64 * 1024;

    explicit TUpdateListFetch(QObject *parent = nullptr);
    ~TUpdateListFetch() override;

    // False when a fetch is already running.
    bool start(const QUrl &address, int timeoutMs = kTimeoutMs);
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
    bool m_tooLarge = false;
};

} // namespace qor
