#include "files/core/filesendserver.h"
#include "files/core/fileslog.h"

Q_LOGGING_CATEGORY(lcFiles, "qor.files", QtWarningMsg)

#include "files/core/serverconnection.h"

#include <QThread>

namespace qor {

TFileSendServer::TFileSendServer(QObject *parent) : QObject(parent), m_publications(std::make_shared<TPublications>())
{
    // A few event-driven workers carry every connection: many peers at once
    // cost sockets, not threads.
    const int workers = qBound(2, QThread::idealThreadCount(), 4);
    for (int i = 0; i < workers; ++i) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("TFileSendServer-%1").arg(i));
        auto *hub = new files::ConnectionHub;
        hub->moveToThread(thread);
        connect(thread, &QThread::finished, hub, &QObject::deleteLater);
        thread->start();
        m_threads.push_back(thread);
        m_hubs.push_back(hub);
    }
}

TFileSendServer::~TFileSendServer()
{
    delete m_listener;
    m_listener = nullptr;
    closeAll(true);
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
        closeAll(false);
        return true;
    }
    if (m_listener)
        return true;
    auto *listener = new files::Listener(this);
    if (!listener->listen(m_bindAddress, m_port)) {
        qCWarning(lcFiles) << "cannot listen on" << m_bindAddress.toString() << m_port << listener->errorString();
        delete listener;
        return false;
    }
    m_listener = listener;
    return true;
}

bool TFileSendServer::active() const
{
    return m_listener != nullptr;
}

quint16 TFileSendServer::port() const
{
    return m_listener ? m_listener->serverPort() : m_port;
}

void TFileSendServer::accept(qintptr descriptor)
{
    files::ConnectionHub *hub = m_hubs[m_nextHub++ % m_hubs.size()];
    auto publications = m_publications;
    const int timeoutMs = m_readTimeoutMs;
    QMetaObject::invokeMethod(hub, [this, hub, descriptor, publications, timeoutMs] {
        auto *c = new files::ServerConnection(publications, timeoutMs, hub);
        // Queued to the owner's thread: the worker never waits for the owner.
        connect(c, &files::ServerConnection::begun, this, &TFileSendServer::OnBegin);
        connect(c, &files::ServerConnection::progressed, this, &TFileSendServer::OnProgress);
        connect(c, &files::ServerConnection::ended, this, &TFileSendServer::OnEnd);
        c->start(descriptor);
    });
}

void TFileSendServer::closeAll(bool silent)
{
    for (files::ConnectionHub *hub : m_hubs)
        QMetaObject::invokeMethod(
            hub, [hub, silent] { hub->closeAll(silent); }, Qt::BlockingQueuedConnection);
}

} // namespace qor
