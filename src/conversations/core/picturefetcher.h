// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace qor {

class TConversationModel;
class TFileSendClient;

// The pictures one open conversation waits for: fetched one at a time from
// the address the message came from (purpose 1) into ReceiveFace, under a
// temporary name renamed when complete. Every queued picture ends in the
// model's markPictureArrived, with the local file or, when it failed or was
// dropped, an empty one. Lives on the main thread.
class TPictureFetcher : public QObject {
    Q_OBJECT
public:
    // A sender cannot fill the disk or hold the queue for long with one picture.
    static constexpr qint64 kMaxPictureBytes = qint64(32) << 20;
    static constexpr int kDownloadTimeoutMs = 60000;
    // Pictures waiting per conversation; more are shown as missing at once.
    static constexpr int kMaxQueued = 256;

    TPictureFetcher(TConversationModel &model, quint16 peerFilePort, QObject *parent = nullptr);
    ~TPictureFetcher() override;

    void setPeerFilePort(quint16 port) { m_port = port; }
    // Queues the picture tokens of one message from sourceIp. A token whose
    // file name is not plain is not fetched.
    void enqueue(const QString &sourceIp, const QStringList &tokens);
    // Drops the queue and the running download (nothing more reaches the model).
    void stop();

    int queued() const { return int(m_queue.size()); }
    bool busy() const;

private:
    struct Item {
        QString ip;
        QString token;
        QString name;
    };
    void startNext();
    void ended(int code);
    void dropRunning();

    TConversationModel &m_model;
    quint16 m_port;
    QList<Item> m_queue;
    std::unique_ptr<TFileSendClient> m_client;
    Item m_running;        // valid while m_runningTemp is not empty
    QString m_runningTemp; // the running download's target, renamed when complete
};

} // namespace qor
