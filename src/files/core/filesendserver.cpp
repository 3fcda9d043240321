// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/filesendserver.h"
#include "files/core/fileslog.h"

// The threshold is warnings, so this category's debug messages stay off unless logging rules
// enable them.
Q_LOGGING_CATEGORY(lcFiles, "qor.files", QtWarningMsg)

#include "files/core/serverconnection.h"

#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace qor {

TFileSendServer::TFileSendServer(QObject *parent)
    : QObject(parent), m_publications(std::make_shared<TPublications>()), m_load(std::make_shared<files::ServerLoad>()),
      m_acceptRetry(this)
{
    m_acceptRetry.setSingleShot(true);
    // The single-shot retry ends the accept pause. The saved error is logged now, and
    // updateAccepting gives accepting back if the server is not full.
    connect(&m_acceptRetry, &QTimer::timeout, this, [this] {
        qCWarning(lcFiles) << "accepting paused after a failure:" << qt_error_string(m_acceptError);
        updateAccepting();
    });
    // A few event-driven workers carry every connection: many peers at once
    // cost sockets, not threads.
    const int workers = qBound(2, QThread::idealThreadCount(), 4);
    for (int i = 0; i < workers; ++i) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("TFileSendServer-%1").arg(i));
        auto *hub = new files::ConnectionHub;
        hub->moveToThread(thread);
        // The hub is deleted in its own thread once that thread's loop has finished.
        connect(thread, &QThread::finished, hub, &QObject::deleteLater);
        thread->start();
        m_threads.push_back(thread);
        m_hubs.push_back(hub);
    }
    // A transfer lasts only while what it serves is published: an entry taken
    // away ends the transfers it allowed, even those halfway through a file.
    m_publications->setWithdrawnHandler([hubs = m_hubs] {
        for (files::ConnectionHub *hub : hubs)
            QMetaObject::invokeMethod(hub, [hub] { hub->cutWithdrawn(); });
    });
}

TFileSendServer::~TFileSendServer()
{
    // The handler is cleared first, so a withdrawal during teardown queues no work for hubs that
    // are about to go.
    m_publications->setWithdrawnHandler({});
    // The listener goes before the connections are closed, so no new descriptor arrives while they
    // close.
    delete m_listener;
    m_listener = nullptr;
    closeAll(true);
    // Every hub has already closed its connections through the blocking closeAll. Each thread is
    // then stopped and joined before it is deleted.
    for (QThread *t : m_threads) {
        t->quit();
        t->wait();
        delete t;
    }
}

void TFileSendServer::SetBindAddress(const QHostAddress &address)
{
    m_bindAddress = address;
}

void TFileSendServer::SetPort(quint16 port)
{
    m_port = port;
}

void TFileSendServer::SetReadTimeout(int ms)
{
    m_readTimeoutMs = ms;
}

bool TFileSendServer::SetActive(bool on)
{
    if (!on) {
        delete m_listener;
        m_listener = nullptr;
        m_acceptRetry.stop();
        // Not waited for: each worker gets to it within one short turn.
        for (files::ConnectionHub *hub : m_hubs)
            QMetaObject::invokeMethod(hub, [hub] { hub->closeAll(false); });
        return true;
    }
    // While already listening, a new bind address or port takes effect only after SetActive(false)
    // and then SetActive(true).
    if (m_listener)
        return true;
    auto *listener = new files::Listener(this);
    if (!listener->start(m_bindAddress, m_port)) {
        qCWarning(lcFiles) << "cannot listen on" << m_bindAddress.toString() << m_port << listener->errorString();
        delete listener;
        return false;
    }
    m_listener = listener;
    // The new listener takes on the current load: it starts paused when the live count is already
    // at the limit.
    updateAccepting();
    return true;
}

bool TFileSendServer::active() const
{
    return m_listener != nullptr;
}

quint16 TFileSendServer::port() const
{
    // Listening on port 0 reports the port the system chose, not 0.
    return m_listener ? m_listener->serverPort() : m_port;
}

void TFileSendServer::accept(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    // A socket with no peer address is closed at once and is never counted.
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(int(descriptor));
        return;
    }
    const QString peerIp =
        TPublications::normalisedAddress(QHostAddress(reinterpret_cast<const sockaddr *>(&address)).toString());
    // A new address enters the hash with 0. Since 0 is below the limit, an entry made here is
    // always counted and later released.
    int &fromPeer = m_perAddress[peerIp];
    // For example, while 8 connections from one address are live, a ninth from it is closed.
    if (fromPeer >= kMaxPerAddress) {
        qCDebug(lcFiles) << "too many connections from" << peerIp;
        ::close(int(descriptor));
        return;
    }
    // Both counts rise here on the owner's thread before any worker sees the socket; release()
    // lowers them again.
    ++fromPeer;
    ++m_live;
    updateAccepting();

    // Connections are handed to the hubs in turn: 0, 1, 2, 3, 0, ...
    files::ConnectionHub *hub = m_hubs[m_nextHub++ % m_hubs.size()];
    // The shared pointers are copied into the call, so the worker holds the publications and the
    // load on its own.
    auto publications = m_publications;
    auto load = m_load;
    const int timeoutMs = m_readTimeoutMs;
    QMetaObject::invokeMethod(hub, [this, hub, descriptor, publications, load, timeoutMs, peerIp] {
        // This runs on the hub's thread, and the connection is a child of the hub.
        auto *c = new files::ServerConnection(publications, load, timeoutMs, hub);
        // Queued to the owner's thread: the worker never waits for the owner.
        connect(c, &files::ServerConnection::begun, this, &TFileSendServer::OnBegin);
        connect(c, &files::ServerConnection::progressed, this, &TFileSendServer::OnProgress);
        connect(c, &files::ServerConnection::ended, this, &TFileSendServer::OnEnd);
        // The address is captured by value, so the connection's release lowers the count it
        // raised.
        connect(c, &files::ServerConnection::released, this, [this, peerIp] { release(peerIp); });
        c->start(descriptor);
    });
}

void TFileSendServer::release(const QString &peerIp)
{
    auto it = m_perAddress.find(peerIp);
    // An address is removed when its count reaches zero, so the hash holds only peers with live
    // connections.
    if (it != m_perAddress.end() && --*it <= 0)
        m_perAddress.erase(it);
    --m_live;
    updateAccepting();
}

void TFileSendServer::acceptFailed(int error)
{
    // Out of descriptors or memory: the connection stays in the kernel's
    // queue until the pause is over. Logged then, when logging itself is
    // more likely to find a descriptor.
    m_acceptError = error;
    m_listener->setAccepting(false);
    // While this timer runs, updateAccepting leaves the listener paused whatever the load.
    m_acceptRetry.start(kAcceptRetryMs);
}

void TFileSendServer::updateAccepting()
{
    const bool full = m_live >= kMaxConnections;
    // The exchange returns the previous state, so idle connections are cut only on the change to
    // full: a live count going from 63 to 64 cuts once.
    const bool wasFull = m_load->full.exchange(full);
    if (full && !wasFull) {
        for (files::ConnectionHub *hub : m_hubs)
            QMetaObject::invokeMethod(hub, [hub] { hub->cutIdle(); });
    }
    // A single-shot timer is already inactive when its timeout runs, so the retry handler's call
    // gets past this check.
    if (!m_listener || m_acceptRetry.isActive())
        return;
    m_listener->setAccepting(!full);
}

void TFileSendServer::closeAll(bool silent)
{
    // Each blocking call waits until that hub has closed everything. It must not come from a hub's
    // own thread.
    for (files::ConnectionHub *hub : m_hubs)
        QMetaObject::invokeMethod(
            hub, [hub, silent] { hub->closeAll(silent); }, Qt::BlockingQueuedConnection);
}

} // namespace qor
