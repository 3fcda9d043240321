// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace qor {

namespace files {
struct Download;
}

// Downloads one file or folder at a time from a peer's file server. Lives on
// the owner's thread; a network reader and a disk writer run on their own
// threads, joined by a bounded queue. OnBegin, OnProgress and OnEnd come
// from a timer on the owner's thread; every download ends in exactly one
// OnEnd (0 failed, 1 complete, 2 cancelled), and nothing follows it. Each
// file is written under a part name and gets its final name when complete.
class TFileSendClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        int connectTimeoutMs = 10000;
        int readTimeoutMs = 10000;
        int tickMs = 1000;           // the event timer
        bool reopenPerPiece = false; // open and close the target for every piece
        bool cancellable = true;
        bool finalProgress = true;    // OnProgress just before OnEnd 1
        qint64 pieceBytes = 4 << 20;  // reader-to-writer hand-over size
        qint64 queueBytes = 16 << 20; // most bytes waiting for the disk
        // Most bytes a download may bring, 0 for no limit: a larger declared
        // size fails the download before anything of it is written.
        qint64 maxBytes = 0;
        // The address requests leave from; null: the system's choice. A
        // server offers to one address only, so a client with several
        // addresses asks from the one its peers know.
        QHostAddress localAddress;
        // Longest a whole download may take, 0 for no limit: a trickling
        // server fails it then.
        int totalTimeoutMs = 0;

        // The updater's configuration: 5 s time-outs, the target reopened
        // for every piece, no cancel, no final progress event.
        static Options updater();
    };

    explicit TFileSendClient(QObject *parent = nullptr);
    explicit TFileSendClient(const Options &options, QObject *parent = nullptr);
    // Stops a running download without OnEnd.
    ~TFileSendClient() override;

    // RemotePath ending in "\" fetches a folder into LocalTarget (an existing
    // folder); otherwise a file into the file LocalTarget. False, doing
    // nothing, while a download runs.
    bool Start(const QString &Host, quint16 Port, const QString &RemotePath, const QString &LocalTarget, int Purpose,
               int Context);
    // Stops a running download and raises OnEnd 2. Files already complete
    // stay; the unfinished one is removed before OnEnd.
    // False when nothing runs or this configuration cannot cancel.
    bool Cancel();

    QString Host() const { return m_host; }
    bool active() const { return m_download != nullptr; }
    const Options &options() const { return m_options; }
    // Applies from the next Start.
    void setOptions(const Options &options) { m_options = options; }

signals:
    void OnBegin(const QString &LocalTarget, const QString &Host, qint64 Total, int Purpose, int Context);
    void OnProgress(const QString &LocalTarget, const QString &Host, qint64 Received, int Purpose, int Context);
    void OnEnd(const QString &LocalTarget, const QString &Host, int Code, int Purpose, int Context);

private:
    void tick();
    void finishWith(int code);
    void stop();

    Options m_options;
    QTimer m_timer;
    QTimer m_deadline;
    std::unique_ptr<files::Download> m_download;
    QString m_host;
    QString m_localTarget;
    int m_purpose = 0;
    int m_context = 0;
    bool m_startReported = false;
    quint64 m_generation = 0;
};

} // namespace qor
