// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/core/transferhead.h"
#include "files/core/transferqueue.h"

#include <QHostAddress>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QTcpSocket;

namespace qor::files {

struct DownloadSettings {
    QString host;
    quint16 port = 0;
    QString remotePath;
    QString localTarget;
    qint32 purpose = 0;
    qint32 context = 0;
    int connectTimeoutMs = 10000;
    int readTimeoutMs = 10000;
    // The updater's variant: the target is reopened for every piece, so large
    // bodies go through the pieces too rather than from the socket to the file.
    bool reopenPerPiece = false;
    qint64 pieceBytes = 4 << 20;
    qint64 queueBytes = 16 << 20;
    qint64 maxBytes = 0;       // 0: no limit
    QHostAddress localAddress; // null: any
};

// What the reader and writer publish for the owner's timer.
struct DownloadProgress {
    enum { Failed = 0, Running = 1, Receiving = 2, Done = 3 };
    std::atomic<int> readerState{Running};
    std::atomic<int> writerState{Running};
    std::atomic<qint64> total{0};
    std::atomic<qint64> received{0};

    // Called on the reader or writer thread when the download's outcome is
    // known (a failure, or both sides done), so the owner need not wait for
    // its next tick. Set before the threads start.
    std::function<void()> onSettled;
    void settle(bool failed)
    {
        const int n = ++m_settled;
        if ((failed || n == 2) && onSettled)
            onSettled();
    }

private:
    std::atomic<int> m_settled{0};
};

// The network side: connects, sends the request, splits the reply into
// pieces for the writer. Lives on the reader thread.
class Receiver : public QObject {
    Q_OBJECT
public:
    Receiver(const DownloadSettings &settings, DownloadProgress &progress, TransferQueue &queue);
    void begin();
    // The writer moved a body from the socket; reading goes on (or fails).
    void resume(bool ok);

private:
    void onConnected();
    void onReadyRead();
    void onGone();
    void fail();
    void process();
    // False when the download ended (failed or complete).
    bool handleHead(const TTransferHead &head);
    // n bytes of the current file were added to the piece.
    bool took(qint64 n);
    // Reads what the kernel has behind what is left of the block.
    qint64 fill();
    bool hand(Piece::Kind kind, bool last, qint64 fromSocket = 0);

    const DownloadSettings &m_settings;
    DownloadProgress &m_progress;
    TransferQueue &m_queue;
    QTcpSocket *m_socket = nullptr;
    QTimer m_timer;
    bool m_inData = false;
    bool m_firstPiece = true;
    bool m_finished = false;
    bool m_delegated = false; // the writer reads the socket meanwhile
    QString m_name;
    std::unique_ptr<char[]> m_in; // read block, allocated at the first read
    qsizetype m_inPos = 0;
    qsizetype m_inEnd = 0;
    qint64 m_left = 0;
    QByteArray m_piece;
};

class ReaderThread : public QThread {
public:
    ReaderThread(const DownloadSettings &settings, DownloadProgress &progress, TransferQueue &queue)
        : m_settings(settings), m_progress(progress), m_queue(queue)
    {
    }

protected:
    void run() override;

private:
    const DownloadSettings &m_settings;
    DownloadProgress &m_progress;
    TransferQueue &m_queue;
};

// The disk side: takes pieces in order and writes them below the target,
// each file under a part name until it is complete.
void runWriter(const DownloadSettings &settings, DownloadProgress &progress, TransferQueue &queue);

// One running download: its settings, shared counters, queue and threads.
struct Download {
    explicit Download(const DownloadSettings &s);
    // Abandons the queue, then waits for both threads (the writer first: it
    // may be reading the reader's socket).
    ~Download();
    void start();

    DownloadSettings settings;
    DownloadProgress progress;
    TransferQueue queue;
    ReaderThread reader;
    std::thread writer;
};

} // namespace qor::files
