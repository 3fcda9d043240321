// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/serverconnection.h"

#include "files/core/filesendserver.h"
#include "files/core/publications.h"
#include "files/core/streamsocket.h"
#include "files/core/wirepaths.h"

#include "common/gbk.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::files {

namespace {
constexpr qint64 kChunk = 1048576;
// Bodies at least this long go from the file to the socket directly; below
// it, gathering heads and bodies of many small files in one buffer costs
// fewer system calls than sending each on its own.
constexpr qint64 kDirectMin = 65536;
// Bytes sent directly per event-loop turn: a fast reader does not hold up
// the other connections of the worker.
constexpr qint64 kTurnBytes = 4 * kChunk;
// Requests are small; a peer cannot make us buffer what it sends meanwhile.
constexpr qint64 kReadBuffer = 4 * TTransferHead::kSize;
// Names read or entries visited per event-loop turn of a folder walk: a
// large folder does not hold up the other connections of the worker, nor
// a stop.
constexpr int kWalkBatch = 256;
// Connections accepted per event-loop turn.
constexpr int kAcceptBatch = 16;
} // namespace

Listener::Listener(TFileSendServer *server) : m_server(server) {}

bool Listener::start(const QHostAddress &address, quint16 port)
{
    if (!listen(address, port))
        return false;
    pauseAccepting(); // for good: accepting is done below
    m_notifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Listener::acceptSome);
    return true;
}

void Listener::setAccepting(bool on)
{
    if (m_notifier)
        m_notifier->setEnabled(on);
}

void Listener::acceptSome()
{
    // A bounded batch per turn; the server may switch accepting off on the way.
    for (int i = 0; i < kAcceptBatch && m_notifier->isEnabled(); ++i) {
        const int fd = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            m_server->accept(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            m_server->acceptFailed(errno);
        return;
    }
}

void ConnectionHub::closeAll(bool silent)
{
    const auto connections = findChildren<ServerConnection *>(Qt::FindDirectChildrenOnly);
    for (ServerConnection *c : connections)
        c->closeNow(silent);
}

void ConnectionHub::cutIdle()
{
    const auto connections = findChildren<ServerConnection *>(Qt::FindDirectChildrenOnly);
    for (ServerConnection *c : connections)
        c->cutIfIdle();
}

void ConnectionHub::cutWithdrawn()
{
    const auto connections = findChildren<ServerConnection *>(Qt::FindDirectChildrenOnly);
    for (ServerConnection *c : connections)
        c->cutIfWithdrawn();
}

ServerConnection::ServerConnection(std::shared_ptr<TPublications> publications, std::shared_ptr<ServerLoad> load,
                                   int timeoutMs, QObject *parent)
    : QObject(parent), m_publications(std::move(publications)), m_load(std::move(load)), m_timeoutMs(timeoutMs),
      m_timer(this)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the time-out is a promise.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ServerConnection::onTimeout);
}

ServerConnection::~ServerConnection()
{
    closeFile();
}

void ServerConnection::start(qintptr descriptor)
{
    m_socket = new StreamSocket(this);
    if (!m_socket->open(int(descriptor))) {
        m_silent = true;
        finish();
        return;
    }
    m_socket->setReadLimit(kReadBuffer);
    m_peerIp = TPublications::normalisedAddress(m_socket->peerAddress().toString());
    m_peerPort = m_socket->peerPort();
    connect(m_socket, &StreamSocket::readyRead, this, &ServerConnection::onReadyRead);
    connect(m_socket, &StreamSocket::writable, this, &ServerConnection::onWritable);
    connect(m_socket, &StreamSocket::disconnected, this, &ServerConnection::finish);
    waitForRequest();
}

void ServerConnection::closeNow(bool silent)
{
    m_silent = m_silent || silent;
    finish();
}

void ServerConnection::cutIfIdle()
{
    if (!m_ended && m_mode == Mode::WaitHead && m_state == 1 && m_socket->bytesAvailable() == 0)
        closeGracefully();
}

void ServerConnection::cutIfWithdrawn()
{
    const bool serving = m_mode == Mode::SendFile || m_mode == Mode::Walking || m_mode == Mode::SendFolder;
    if (!m_ended && serving && !m_publications->allows(m_served, m_peerIp))
        closeNow(false); // aborted: what is still queued must not go out either
}

void ServerConnection::waitForRequest()
{
    m_mode = Mode::WaitHead;
    // An idle connection holds no transfer memory.
    m_socket->trim();
    m_entries = QList<Entry>();
    m_timer.start(m_timeoutMs);
    onReadyRead();
    // While the server is full, a peer that got what it asked for gives its
    // place to one that waits.
    if (!m_ended && m_mode == Mode::WaitHead && m_load->full)
        cutIfIdle();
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
    m_served = local;
    FileId id;
    if (!regularFileId(local, &id) || !openNext(local, id)) {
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
    m_served = local;
    m_entries.clear();
    m_next = 0;
    m_total = 0;
    m_incomplete = false;
    m_walk.clear();
    m_mode = Mode::Walking;
    pushFolder(::open(QFile::encodeName(local).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), local, QString());
    walkSome();
}

void ServerConnection::pushFolder(int fd, const QString &dir, const QString &wirePrefix)
{
    Frame f;
    f.dir = dir;
    f.wirePrefix = wirePrefix;
    if (fd >= 0) {
        f.handle.reset(::fdopendir(fd));
        if (!f.handle)
            ::close(fd);
    }
    m_walk.push_back(std::move(f));
}

void ServerConnection::walkSome()
{
    if (m_ended || m_mode != Mode::Walking)
        return;
    for (int step = 0; step < kWalkBatch && !m_walk.empty(); ++step) {
        Frame &f = m_walk.back();
        if (f.reading) {
            const dirent *d = f.handle ? ::readdir(f.handle.get()) : nullptr;
            if (d) {
                if (qstrcmp(d->d_name, ".") != 0 && qstrcmp(d->d_name, "..") != 0)
                    f.names.append(QFile::decodeName(d->d_name));
                continue;
            }
            f.reading = false;
            // Name order: the folder's own order is unspecified, a sorted
            // walk makes transfers reproducible.
            std::sort(f.names.begin(), f.names.end());
            continue;
        }
        if (f.next == f.names.size()) {
            m_walk.pop_back();
            continue;
        }
        const QString name = f.names.at(f.next++);
        const QString dir = f.dir;
        const QString wirePrefix = f.wirePrefix;
        // visit() may push a frame: f is not used after it (the folder stays
        // open while its frame is on the walk).
        visit(::dirfd(f.handle.get()), dir, wirePrefix, name);
    }
    if (!m_walk.empty()) {
        QMetaObject::invokeMethod(this, &ServerConnection::walkSome, Qt::QueuedConnection);
        return;
    }
    walked();
}

void ServerConnection::visit(int dirFd, const QString &dir, const QString &wirePrefix, const QString &name)
{
    const QString path = dir + QLatin1Char('/') + name;
    const QString wireName = wirePrefix + name;
    const QByteArray local = QFile::encodeName(name);
    struct stat st {};
    if (::fstatat(dirFd, local.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const bool folder = S_ISDIR(st.st_mode);
    // A name the head cannot carry whole is never cut (two entries could
    // merge into one): the entry is left out and the folder fails.
    if (toGbk(folder ? wireName + QLatin1Char('\\') : wireName).size() > TTransferHead::kNameBytes) {
        m_incomplete = true;
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link is served only as a file that is itself published;
        // linked folders are skipped (they could leave the entry or loop).
        const QString target = QFileInfo(path).canonicalFilePath();
        FileId id;
        if (target.isEmpty() || !regularFileId(target, &id) || !m_publications->allows(target, m_peerIp))
            return;
        m_entries.append({false, wireName, target, id});
        m_total += id.size;
    } else if (folder) {
        m_entries.append({true, wireName + QLatin1Char('\\'), QString(), {}});
        // Entered without following a link swapped in since the look above.
        const int fd = ::openat(dirFd, local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        pushFolder(fd, path, wireName + QLatin1Char('\\'));
    } else if (S_ISREG(st.st_mode)) {
        const FileId id{st.st_dev, st.st_ino, qint64(st.st_size)};
        m_entries.append({false, wireName, path, id});
        m_total += id.size;
    }
}

void ServerConnection::walked()
{
    m_sent = 0;
    m_lastReported = 0;
    emit begun(m_path, m_peerIp, m_peerPort, m_total, m_purpose, m_context);
    sendHead(TTransferHead::cmdTotal, m_total, toGbkCut(folderOwnName(m_path), TTransferHead::kNameBytes));
    m_mode = Mode::SendFolder;
    pump();
}

bool ServerConnection::openNext(const QString &path, const FileId &id)
{
    closeFile();
    // What is opened is the file that was checked, reached without links;
    // its length is the one seen at opening.
    m_fd = openCheckedForReading(path, id, &m_fileLength);
    if (m_fd < 0)
        return false;
    m_fileLeft = m_fileLength;
    m_direct = m_fileLength >= kDirectMin;
    return true;
}

void ServerConnection::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void ServerConnection::onWritable()
{
    if (m_mode == Mode::WaitHead || m_mode == Mode::Walking)
        return;
    // The write-side time-out runs from the last byte the receiver took.
    m_timer.start(m_timeoutMs);
    if (m_mode != Mode::Closing)
        pump();
}

bool ServerConnection::sendBody(qint64 &budget)
{
    const qint64 offset = m_fileLength - m_fileLeft;
    const qint64 n = qMin(m_fileLeft, kChunk);
    if (m_direct) {
        const qint64 sent = m_socket->sendFile(m_fd, offset, n);
        if (sent > 0) {
            // The write-side time-out runs from the last byte the receiver took.
            m_timer.start(m_timeoutMs);
            advance(sent);
            budget -= sent;
            if (budget > 0 || m_fileLeft == 0)
                return true;
            m_socket->waitForRoom();
            return false;
        }
        if (sent == StreamSocket::Full)
            return false;
        if (sent == StreamSocket::Unsupported) {
            m_direct = false;
            return true;
        }
        // The file shrank under us (the announced length cannot be met), or
        // the connection broke.
        closeNow(false);
        return false;
    }
    const qint64 copied = qMin(n, kChunk - m_socket->bytesToWrite());
    if (!m_socket->writeFile(m_fd, offset, copied)) {
        closeNow(false);
        return false;
    }
    advance(copied);
    return true;
}

void ServerConnection::advance(qint64 n)
{
    m_fileLeft -= n;
    m_sent += n;
    if (m_sent - m_lastReported > kChunk || m_sent == m_total) {
        m_lastReported = m_sent;
        emit progressed(m_path, m_peerIp, m_peerPort, m_sent, m_purpose, m_context);
    }
}

void ServerConnection::pump()
{
    // Keep at most about one chunk buffered: memory stays small and a
    // receiver that stops reading stops the sender.
    qint64 budget = kTurnBytes;
    while (!m_ended && m_socket->bytesToWrite() < kChunk) {
        if (m_fileLeft > 0) {
            if (!sendBody(budget))
                return;
            continue;
        }
        if (m_mode == Mode::SendFile) {
            closeFile();
            sendHead(TTransferHead::cmdOver, m_fileLength);
            m_state = 1;
            waitForRequest();
            return;
        }
        if (m_mode != Mode::SendFolder)
            return;
        if (m_next < m_entries.size()) {
            const Entry &e = m_entries.at(m_next++);
            const QByteArray name = toGbk(e.wireName); // fits: checked by the walk
            if (e.folder) {
                sendHead(TTransferHead::cmdFolder, 0, name);
                continue;
            }
            if (!openNext(e.localPath, e.id)) {
                m_state = -2;
                closeGracefully();
                return;
            }
            sendHead(TTransferHead::cmdFile, m_fileLength, name);
            continue;
        }
        closeFile();
        if (m_incomplete) {
            m_state = -2;
            closeGracefully();
            return;
        }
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
    closeFile();
    m_entries = QList<Entry>();
    m_walk.clear();
    m_socket->trim();
    m_timer.start(m_timeoutMs);
    m_socket->disconnectFromHost();
}

void ServerConnection::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    m_timer.stop();
    closeFile();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    m_walk.clear();
    if (!m_silent)
        emit ended(m_path, m_peerIp, m_peerPort, m_state, m_purpose, m_context);
    emit released();
    deleteLater();
}

} // namespace qor::files
