#pragma once

#include "files/core/transferhead.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <memory>

class QTcpSocket;

namespace qor {
class TFileSendServer;
class TPublications;
} // namespace qor

namespace qor::files {

// Hands accepted descriptors to the server without making a QTcpSocket on
// the listening thread.
class Listener : public QTcpServer {
    Q_OBJECT
public:
    explicit Listener(TFileSendServer *server);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    TFileSendServer *m_server;
};

// Parent of the connections on one worker thread, so they can be closed
// together from the owner.
class ConnectionHub : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void closeAll(bool silent);
};

// One accepted connection, on a worker thread: reads requests, serves files
// and folders, reports its events, deletes itself when the socket is gone.
class ServerConnection : public QObject {
    Q_OBJECT
public:
    ServerConnection(std::shared_ptr<TPublications> publications, int timeoutMs, QObject *parent);
    ~ServerConnection() override;
    void start(qintptr descriptor);
    // Cuts the connection at once; silent: without the end event.
    void closeNow(bool silent);

signals:
    void begun(const QString &Path, const QString &PeerIP, int PeerPort, qint64 Total, int Purpose, int Context);
    void progressed(const QString &Path, const QString &PeerIP, int PeerPort, qint64 Sent, int Purpose, int Context);
    void ended(const QString &Path, const QString &PeerIP, int PeerPort, int Code, int Purpose, int Context);

private:
    enum class Mode { WaitHead, SendFile, SendFolder, Closing };
    struct Entry {
        bool folder;
        QString wireName;  // relative, "\"-separated
        QString localPath; // for files
    };

    void onReadyRead();
    void onBytesWritten();
    void onTimeout();
    void handleHead(const TTransferHead &head);
    void serveFile(const QString &expanded);
    void serveFolder(const QString &expanded);
    void walk(const QString &dir, const QString &wirePrefix, qint64 &total);
    void pump();
    bool openNext(const QString &path);
    void sendHead(quint8 cmd, qint64 size, const QByteArray &name = QByteArray());
    void waitForRequest();
    void closeGracefully();
    void finish();

    std::shared_ptr<TPublications> m_publications;
    int m_timeoutMs;
    QTcpSocket *m_socket = nullptr;
    QTimer m_timer;
    Mode m_mode = Mode::WaitHead;
    bool m_ended = false;
    bool m_silent = false;

    // The connection's record: requester, end code, request.
    QString m_peerIp;
    int m_peerPort = 0;
    int m_state = 0;
    QString m_path;
    qint32 m_purpose = -1;
    qint32 m_context = -1;

    // The transfer under way.
    QFile m_file;
    qint64 m_fileLength = 0;
    qint64 m_fileLeft = 0;
    qint64 m_total = 0;
    qint64 m_sent = 0;
    qint64 m_lastReported = 0;
    QList<Entry> m_entries;
    qsizetype m_next = 0;
    QByteArray m_chunk;
};

} // namespace qor::files
