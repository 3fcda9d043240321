// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/core/publications.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class QThread;

namespace qor {

namespace files {
class Listener;
class ConnectionHub;
struct ServerLoad;
} // namespace files

// The file server: answers download requests on TCP (port 21112 by default)
// with the files and folders published in publications(). Lives on the
// owner's thread; each connection is handled on one of a few worker threads.
// OnBegin, OnProgress and OnEnd arrive on the owner's thread, in order per
// connection, and no event of a connection follows its OnEnd.
class TFileSendServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 21112;
    static constexpr int kDefaultReadTimeoutMs = 10000;
    // Connections served at once; further peers wait in the kernel's queue
    // until one ends. Connections idle after a finished request are closed
    // while the server is full.
    static constexpr int kMaxConnections = 64;
    // Connections from one address at once (a client downloads one thing at
    // a time); more are closed at once.
    static constexpr int kMaxPerAddress = 8;
    // Pause after a failed accept (out of descriptors) before trying again.
    static constexpr int kAcceptRetryMs = 1000;

    explicit TFileSendServer(QObject *parent = nullptr);
    // Closes every live connection without further events.
    ~TFileSendServer() override;

    // Both take effect at the next SetActive(true).
    void SetBindAddress(const QHostAddress &address);
    QHostAddress bindAddress() const { return m_bindAddress; }
    void SetPort(quint16 port);
    // How long a connection may stay silent while a request is due, and how
    // long a receiver may leave sent data unread, before it is cut.
    void SetReadTimeout(int ms);

    // Starts or stops listening; stopping also closes every live connection
    // (their end events follow). False when the address cannot be bound.
    bool SetActive(bool on);
    bool active() const;
    // The port actually listened on (useful with port 0).
    quint16 port() const;
    // Connections being served.
    int connectionCount() const { return m_live; }

    TPublications &publications() { return *m_publications; }

signals:
    // A request was accepted; Total is the file's length or the folder's sum.
    void OnBegin(const QString &Path, const QString &PeerIP, int PeerPort, qint64 Total, int Purpose, int Context);
    void OnProgress(const QString &Path, const QString &PeerIP, int PeerPort, qint64 Sent, int Purpose, int Context);
    // The connection is gone. Code: 1 complete, 0 running or broken off,
    // -1 path not found or not published, -2 file cannot be opened or a
    // folder could not be sent whole.
    void OnEnd(const QString &Path, const QString &PeerIP, int PeerPort, int Code, int Purpose, int Context);

private:
    friend class files::Listener;
    void accept(qintptr descriptor);
    void release(const QString &peerIp);
    void acceptFailed(int error);
    void updateAccepting();
    void closeAll(bool silent);

    std::shared_ptr<TPublications> m_publications;
    std::shared_ptr<files::ServerLoad> m_load;
    QHostAddress m_bindAddress = QHostAddress::Any;
    quint16 m_port = kDefaultPort;
    int m_readTimeoutMs = kDefaultReadTimeoutMs;
    files::Listener *m_listener = nullptr;
    std::vector<QThread *> m_threads;
    std::vector<files::ConnectionHub *> m_hubs;
    size_t m_nextHub = 0;
    int m_live = 0;
    QHash<QString, int> m_perAddress;
    QTimer m_acceptRetry;
    int m_acceptError = 0;
};

} // namespace qor
