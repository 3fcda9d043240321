// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace qor {

// Downloads one address into a local file, following redirects. A one-second
// watchdog on the clock seam fails the download after 15 s without data.
// Lives on the window's thread; never blocks it.
class THttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStallMs = 15000;
    static constexpr qint64 kMaxBytes = qint64(1) << 30;
    enum { Failed = 0, Running = 1, Finished = 3 };

    explicit THttpClient(QObject *parent = nullptr);
    ~THttpClient() override;

    // False when a download runs or the file cannot be made.
    bool start(const QUrl &address, const QString &localFile);
    void stop();
    bool busy() const { return m_busy; }

signals:
    void workBegin(qint64 total);
    void work(qint64 bytes);
    // 3 complete, 0 failed.
    void done(int result);

private:
    void onReadyRead();
    void onFinished();
    void onWatchdog();
    void touch();

    QNetworkAccessManager *m_net = nullptr;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QTimer m_watchdog;
    qint64 m_lastProgress = 0;
    qint64 m_received = 0;
    int m_state = Failed;
    bool m_busy = false;
    bool m_begun = false;
};

} // namespace qor
