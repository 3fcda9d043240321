// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/core/nofollow.h"
#include "files/core/transferhead.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <atomic>
#include <dirent.h>
#include <memory>
#include <vector>

namespace qor {
class TFileSendServer;
class TPublications;
} // namespace qor

namespace qor::files {

class StreamSocket;

// Listens with QTcpServer but accepts itself and hands the descriptors to
// the server without making a QTcpSocket on the listening thread. Qt takes a
// failed accept for lack of descriptors as temporary and retries at once, so
// the main thread would spin; here such a failure pauses accepting instead.
class Listener : public QTcpServer {
    Q_OBJECT
public:
    explicit Listener(TFileSendServer *server);
    bool start(const QHostAddress &address, quint16 port);
    // While off, new connections wait in the kernel's queue.
    void setAccepting(bool on);

private:
    void acceptSome();

    TFileSendServer *m_server;
    QSocketNotifier *m_notifier = nullptr;
};

// Shared by the server and its connections: set while every place is
// taken, so that connections idle after a finished request make room.
struct ServerLoad {
    std::atomic<bool> full{false};
};

// Parent of the connections on one worker thread, so they can be closed
// together from the owner.
class ConnectionHub : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void closeAll(bool silent);
    void cutIdle();
    void cutWithdrawn();
};

// One accepted connection, on a worker thread: reads requests, serves files
// and folders, reports its events, deletes itself when the socket is gone.
class ServerConnection : public QObject {
    Q_OBJECT
public:
    ServerConnection(std::shared_ptr<TPublications> publications, std::shared_ptr<ServerLoad> load, int timeoutMs,
                     QObject *parent);
    ~ServerConnection() override;
    void start(qintptr descriptor);
    // Cuts the connection at once; silent: without the end event.
    void closeNow(bool silent);
    // Closes the connection when it waits for a further request after one
    // it finished.
    void cutIfIdle();
    // Cuts a transfer under way whose file or folder is no longer published
    // for this peer.
    void cutIfWithdrawn();

signals:
    void begun(const QString &Path, const QString &PeerIP, int PeerPort, qint64 Total, int Purpose, int Context);
    void progressed(const QString &Path, const QString &PeerIP, int PeerPort, qint64 Sent, int Purpose, int Context);
    void ended(const QString &Path, const QString &PeerIP, int PeerPort, int Code, int Purpose, int Context);
    // The connection is gone, with or without its end event.
    void released();

private:
    enum class Mode { WaitHead, Walking, SendFile, SendFolder, Closing };
    struct Entry {
        bool folder;
        QString wireName;  // relative, "\"-separated
        QString localPath; // for files: a path without links
        FileId id;         // for files: what the walk saw
    };
    struct DirCloser {
        void operator()(DIR *d) const { ::closedir(d); }
    };
    // One folder of the walk: its names are read, sorted, then visited;
    // entries are examined relative to the open folder.
    struct Frame {
        QString dir;
        QString wirePrefix;
        std::unique_ptr<DIR, DirCloser> handle; // null: unreadable, no entries
        bool reading = true;
        QStringList names;
        qsizetype next = 0;
    };

    void onReadyRead();
    void onWritable();
    void onTimeout();
    void handleHead(const TTransferHead &head);
    void serveFile(const QString &expanded);
    void serveFolder(const QString &expanded);
    // fd: the folder opened for reading (owned from here on), or -1.
    void pushFolder(int fd, const QString &dir, const QString &wirePrefix);
    void walkSome();
    void visit(int dirFd, const QString &dir, const QString &wirePrefix, const QString &name);
    void walked();
    void pump();
    // Sends from the open file; false when the connection waits for room or ended.
    bool sendBody(qint64 &budget);
    // n more bytes of the file are on their way.
    void advance(qint64 n);
    bool openNext(const QString &path, const FileId &id);
    void closeFile();
    void sendHead(quint8 cmd, qint64 size, const QByteArray &name = QByteArray());
    void waitForRequest();
    void closeGracefully();
    void finish();

    std::shared_ptr<TPublications> m_publications;
    std::shared_ptr<ServerLoad> m_load;
    int m_timeoutMs;
    StreamSocket *m_socket = nullptr;
    QTimer m_timer;
    Mode m_mode = Mode::WaitHead;
    bool m_ended = false;
    bool m_silent = false;

    // The connection's record: requester, end code, request.
    QString m_peerIp;
    int m_peerPort = 0;
    int m_state = 0;
    QString m_path;
    QString m_served; // the canonical file or folder the request resolved to
    qint32 m_purpose = -1;
    qint32 m_context = -1;

    // The transfer under way.
    int m_fd = -1; // the file being sent
    qint64 m_fileLength = 0;
    qint64 m_fileLeft = 0;
    // The file goes from its descriptor to the socket; off: copied through
    // the socket's buffer (small files, or where the system refuses).
    bool m_direct = false;
    qint64 m_total = 0;
    qint64 m_sent = 0;
    qint64 m_lastReported = 0;
    QList<Entry> m_entries;
    qsizetype m_next = 0;
    std::vector<Frame> m_walk;
    // Entries left out of the folder (names too long for the head): the
    // folder then ends without its closing head, so the receiver fails.
    bool m_incomplete = false;
};

} // namespace qor::files
