#include "files/core/serverconnection.h"

#include "files/core/filesendserver.h"
#include "files/core/publications.h"
#include "files/core/wirepaths.h"

#include "common/gbk.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>

namespace qor::files {

namespace {
constexpr qint64 kChunk = 1048576;
// Requests are small; a peer cannot make us buffer what it sends meanwhile.
constexpr qint64 kReadBuffer = 4 * TTransferHead::kSize;
} // namespace

Listener::Listener(TFileSendServer *server) : m_server(server) {}

void Listener::incomingConnection(qintptr descriptor)
{
    m_server->accept(descriptor);
}

void ConnectionHub::closeAll(bool silent)
{
    const auto connections = findChildren<ServerConnection *>(Qt::FindDirectChildrenOnly);
    for (ServerConnection *c : connections)
        c->closeNow(silent);
}

ServerConnection::ServerConnection(std::shared_ptr<TPublications> publications, int timeoutMs, QObject *parent)
    : QObject(parent), m_publications(std::move(publications)), m_timeoutMs(timeoutMs), m_timer(this)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the time-out is a promise.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ServerConnection::onTimeout);
}

ServerConnection::~ServerConnection() = default;

void ServerConnection::start(qintptr descriptor)
{
    m_socket = new QTcpSocket(this);
    if (!m_socket->setSocketDescriptor(descriptor)) {
        m_silent = true;
        finish();
        return;
    }
    m_socket->setReadBufferSize(kReadBuffer);
    m_peerIp = TPublications::normalisedAddress(m_socket->peerAddress().toString());
    m_peerPort = m_socket->peerPort();
    m_chunk.resize(kChunk);
    connect(m_socket, &QTcpSocket::readyRead, this, &ServerConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ServerConnection::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &ServerConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            finish();
    });
    waitForRequest();
}

void ServerConnection::closeNow(bool silent)
{
    m_silent = m_silent || silent;
    finish();
}

void ServerConnection::waitForRequest()
{
    m_mode = Mode::WaitHead;
    m_timer.start(m_timeoutMs);
    onReadyRead();
}

void ServerConnection::onReadyRead()
{
    while (!m_ended && m_mode == Mode::WaitHead && m_socket->bytesAvailable() >= TTransferHead::kSize) {
        const QByteArray bytes = m_socket->read(TTransferHead::kSize);
        const auto head = decodeTransferHead(bytes);
        if (!head || head->Mark != TTransferHead::kMark) {
            closeGracefully();
            return;
        }
        m_timer.stop();
        handleHead(*head);
    }
}

void ServerConnection::handleHead(const TTransferHead &head)
{
    const QString expanded = expandRequestPath(head.name());
    m_path = expanded;
    m_purpose = head.Purpose;
    m_context = head.Context;
    switch (head.Cmd) {
    case TTransferHead::cmdSendFile:
        serveFile(expanded);
        break;
    case TTransferHead::cmdSendFolder:
        serveFolder(expanded);
        break;
    default:
        closeGracefully();
        break;
    }
}

void ServerConnection::sendHead(quint8 cmd, qint64 size, const QByteArray &name)
{
    TTransferHead h;
    h.Cmd = cmd;
    h.Size = size;
    h.Purpose = m_purpose;
    h.Context = m_context;
    h.Name = name;
    m_socket->write(encodeTransferHead(h));
}

void ServerConnection::serveFile(const QString &expanded)
{
    const QString local = m_publications->resolve(expanded, TPublications::Kind::File, m_peerIp);
    if (local.isEmpty()) {
        m_state = -1;
        closeGracefully();
        return;
    }
    if (!openNext(local)) {
        m_state = -2;
        closeGracefully();
        return;
    }
    m_total = m_fileLength;
    m_sent = 0;
    m_lastReported = 0;
    emit begun(m_path, m_peerIp, m_peerPort, m_total, m_purpose, m_context);
    sendHead(TTransferHead::cmdTotal, m_fileLength);
    sendHead(TTransferHead::cmdFile, m_fileLength);
    m_mode = Mode::SendFile;
    pump();
}

void ServerConnection::serveFolder(const QString &expanded)
{
    const QString local = m_publications->resolve(expanded, TPublications::Kind::Folder, m_peerIp);
    if (local.isEmpty()) {
        m_state = -1;
        closeGracefully();
        return;
    }
    m_entries.clear();
    m_next = 0;
    qint64 total = 0;
    walk(local, QString(), total);
    m_total = total;
    m_sent = 0;
    m_lastReported = 0;
    emit begun(m_path, m_peerIp, m_peerPort, m_total, m_purpose, m_context);
    sendHead(TTransferHead::cmdTotal, total, toGbkCut(folderOwnName(expanded), TTransferHead::kNameBytes));
    m_mode = Mode::SendFolder;
    pump();
}

void ServerConnection::walk(const QString &dir, const QString &wirePrefix, qint64 &total)
{
    // Name order: the directory's own order is unspecified, a sorted walk
    // makes transfers reproducible.
    const QFileInfoList infos =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : infos) {
        const QString wireName = wirePrefix + info.fileName();
        if (info.isSymLink()) {
            // A link is served only as a file that is itself published;
            // linked folders are skipped (they could leave the entry or loop).
            const QString target = info.canonicalFilePath();
            if (!info.isFile() || !m_publications->allows(target, m_peerIp))
                continue;
            m_entries.append({false, wireName, target});
            total += info.size();
        } else if (info.isDir()) {
            m_entries.append({true, wireName + QLatin1Char('\\'), QString()});
            walk(info.filePath(), wireName + QLatin1Char('\\'), total);
        } else if (info.isFile()) {
            m_entries.append({false, wireName, info.filePath()});
            total += info.size();
        }
    }
}

bool ServerConnection::openNext(const QString &path)
{
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    m_fileLength = m_file.size();
    m_fileLeft = m_fileLength;
    return true;
}

void ServerConnection::onBytesWritten()
{
    if (m_mode == Mode::WaitHead)
        return;
    // The write-side time-out runs from the last byte the receiver took.
    m_timer.start(m_timeoutMs);
    if (m_mode != Mode::Closing)
        pump();
}

void ServerConnection::pump()
{
    // Keep about one chunk queued in the socket: memory stays at two chunks
    // and a receiver that stops reading stops the sender.
    while (!m_ended && m_socket->bytesToWrite() < kChunk) {
        if (m_fileLeft > 0) {
            const qint64 n = qMin(m_fileLeft, kChunk);
            if (m_file.read(m_chunk.data(), n) != n) {
                // The file shrank under us: the announced length cannot be met.
                closeNow(false);
                return;
            }
            m_socket->write(m_chunk.constData(), n);
            m_fileLeft -= n;
            m_sent += n;
            if (m_sent - m_lastReported > kChunk || m_sent == m_total) {
                m_lastReported = m_sent;
                emit progressed(m_path, m_peerIp, m_peerPort, m_sent, m_purpose, m_context);
            }
            continue;
        }
        if (m_mode == Mode::SendFile) {
            m_file.close();
            sendHead(TTransferHead::cmdOver, m_fileLength);
            m_state = 1;
            waitForRequest();
            return;
        }
        if (m_mode != Mode::SendFolder)
            return;
        if (m_next < m_entries.size()) {
            const Entry &e = m_entries.at(m_next++);
            const QByteArray name = toGbkCut(e.wireName, TTransferHead::kNameBytes);
            if (e.folder) {
                sendHead(TTransferHead::cmdFolder, 0, name);
                continue;
            }
            if (!openNext(e.localPath)) {
                m_state = -2;
                closeGracefully();
                return;
            }
            sendHead(TTransferHead::cmdFile, m_fileLength, name);
            continue;
        }
        m_file.close();
        sendHead(TTransferHead::cmdOver, 0);
        m_state = 1;
        closeGracefully();
        return;
    }
}

void ServerConnection::onTimeout()
{
    closeNow(false);
}

void ServerConnection::closeGracefully()
{
    // Whatever is queued (an earlier file's last head) still goes out.
    m_mode = Mode::Closing;
    m_file.close();
    m_entries.clear();
    m_timer.start(m_timeoutMs);
    m_socket->disconnectFromHost();
}

void ServerConnection::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    m_timer.stop();
    m_file.close();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    if (!m_silent)
        emit ended(m_path, m_peerIp, m_peerPort, m_state, m_purpose, m_context);
    deleteLater();
}

} // namespace qor::files
