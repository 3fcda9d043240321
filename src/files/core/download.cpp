// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/download.h"

#include "files/core/nofollow.h"
#include "files/core/partfile.h"
#include "files/core/socketmove.h"
#include "files/core/wirepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace qor::files {

namespace {
// Most bytes one read of the socket takes for heads and small files.
constexpr qint64 kReadBlock = 128 * 1024;
} // namespace

Receiver::Receiver(const DownloadSettings &settings, DownloadProgress &progress, TransferQueue &queue)
    : m_settings(settings), m_progress(progress), m_queue(queue), m_timer(this)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Receiver::fail);
}

void Receiver::begin()
{
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &Receiver::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &Receiver::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &Receiver::onGone);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            onGone();
    });
    m_timer.start(m_settings.connectTimeoutMs);
    if (!m_settings.localAddress.isNull() && !m_socket->bind(m_settings.localAddress, 0)) {
        fail();
        return;
    }
    // Unbuffered: reads go from the kernel into the reader's own block (or
    // straight into the piece of a large file), and nothing piles up ahead of
    // the reader; while it waits for the disk, TCP flow control holds the
    // sender.
    m_socket->connectToHost(m_settings.host, m_settings.port, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void Receiver::onConnected()
{
    TTransferHead h;
    h.Cmd = isFolderRequest(m_settings.remotePath) ? TTransferHead::cmdSendFolder : TTransferHead::cmdSendFile;
    h.Purpose = m_settings.purpose;
    h.Context = m_settings.context;
    h.setName(m_settings.remotePath);
    if (m_socket->write(encodeTransferHead(h)) != TTransferHead::kSize) {
        fail();
        return;
    }
    m_progress.readerState = DownloadProgress::Receiving;
    m_timer.start(m_settings.readTimeoutMs);
}

void Receiver::onReadyRead()
{
    process();
}

void Receiver::onGone()
{
    // A refused or broken connection; a peer's orderly close shows up as a
    // failed read in process().
    fail();
}

void Receiver::fail()
{
    if (m_finished)
        return;
    m_finished = true;
    m_progress.readerState = DownloadProgress::Failed;
    m_timer.stop();
    // The writer may be reading the socket: it is closed when handed back.
    if (!m_delegated)
        m_socket->abort();
    m_progress.settle(true);
}

void Receiver::resume(bool ok)
{
    m_delegated = false;
    if (m_finished) {
        m_socket->abort();
        return;
    }
    if (!ok) {
        fail();
        return;
    }
    m_inData = false;
    m_left = 0;
    process();
}

bool Receiver::hand(Piece::Kind kind, bool last, qint64 fromSocket)
{
    Piece p;
    p.kind = kind;
    p.last = last;
    p.name = m_name;
    p.data = std::move(m_piece);
    m_piece = QByteArray();
    if (fromSocket > 0) {
        p.fromSocket = fromSocket;
        p.socket = int(m_socket->socketDescriptor());
        p.resume = [this](bool ok) {
            QMetaObject::invokeMethod(
                this, [this, ok] { resume(ok); }, Qt::QueuedConnection);
        };
    }
    if (m_queue.push(std::move(p))) {
        if (fromSocket > 0) {
            m_delegated = true;
            m_timer.stop();
        }
        return true;
    }
    // The writer gave up or the download was stopped.
    fail();
    return false;
}

bool Receiver::handleHead(const TTransferHead &head)
{
    m_name = head.name();
    switch (head.Cmd) {
    case TTransferHead::cmdTotal:
        if (m_settings.maxBytes > 0 && head.Size > m_settings.maxBytes) {
            fail();
            return false;
        }
        m_progress.total = head.Size;
        return true;
    case TTransferHead::cmdFile:
        // Checked before any of the data is taken: what was declared so far
        // must fit the limit.
        if (m_settings.maxBytes > 0 && head.Size > m_settings.maxBytes - m_progress.received) {
            fail();
            return false;
        }
        if (head.Size > 0) {
            m_inData = true;
            m_firstPiece = true;
            m_left = head.Size;
            m_piece.reserve(qMin(m_left, m_settings.pieceBytes));
            return true;
        }
        return hand(Piece::FileEmpty, true);
    case TTransferHead::cmdFolder:
        return hand(Piece::Folder, false);
    case TTransferHead::cmdOver:
        m_name = QStringLiteral("OVER");
        if (!hand(Piece::Over, false))
            return false;
        m_finished = true;
        m_progress.readerState = DownloadProgress::Done;
        m_timer.stop();
        m_socket->abort();
        m_progress.settle(false);
        return false;
    default:
        return true; // unknown replies are skipped
    }
}

bool Receiver::took(qint64 n)
{
    m_left -= n;
    m_progress.received += n;
    if (m_left == 0) {
        m_inData = false;
        return hand(m_firstPiece ? Piece::File : Piece::FileContinue, true);
    }
    if (m_piece.size() >= m_settings.pieceBytes) {
        if (!hand(m_firstPiece ? Piece::File : Piece::FileContinue, false))
            return false;
        m_firstPiece = false;
        m_piece.reserve(qMin(m_left, m_settings.pieceBytes));
    }
    return true;
}

qint64 Receiver::fill()
{
    if (!m_in)
        m_in = std::make_unique<char[]>(kReadBlock);
    // What is left (part of a head) moves to the front.
    const qsizetype rest = m_inEnd - m_inPos;
    if (rest > 0 && m_inPos > 0)
        std::memmove(m_in.get(), m_in.get() + m_inPos, size_t(rest));
    m_inPos = 0;
    m_inEnd = rest;
    const qint64 got = m_socket->read(m_in.get() + rest, kReadBlock - rest);
    if (got > 0)
        m_inEnd += got;
    return got;
}

void Receiver::process()
{
    // Reads until the kernel has nothing more: on an unbuffered socket a
    // read of -1 is how the peer's close is seen. Reads take what the kernel
    // has, many heads and small files at once; the heads and data are then
    // taken from the block.
    while (!m_finished && !m_delegated) {
        const qsizetype avail = m_inEnd - m_inPos;
        if (m_inData && avail > 0) {
            const qint64 n = std::min({qint64(avail), m_left, m_settings.pieceBytes - qint64(m_piece.size())});
            m_piece.append(m_in.get() + m_inPos, n);
            m_inPos += n;
            if (!took(n))
                return;
            continue;
        }
        if (!m_inData && avail >= TTransferHead::kSize) {
            const auto head = decodeTransferHead(QByteArrayView(m_in.get() + m_inPos, TTransferHead::kSize));
            m_inPos += TTransferHead::kSize;
            if (!head || head->Mark != TTransferHead::kMark) {
                fail();
                return;
            }
            if (!handleHead(*head))
                return;
            continue;
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            fail();
            return;
        }
        qint64 got = 0;
        if (m_inData && m_left >= kReadBlock && !m_settings.reopenPerPiece) {
            // The rest of a large body is the writer's to take from the
            // socket; this side waits for it to hand the socket back.
            hand(m_firstPiece ? Piece::File : Piece::FileContinue, true, m_left);
            return;
        }
        if (m_inData && m_left >= kReadBlock) {
            // The bulk of a large file goes from the kernel straight into its piece.
            const qint64 want = qMin(m_left, m_settings.pieceBytes - m_piece.size());
            const qsizetype old = m_piece.size();
            m_piece.resize(old + want);
            got = m_socket->read(m_piece.data() + old, want);
            m_piece.resize(old + qMax<qint64>(got, 0));
            if (got > 0 && !took(got))
                return;
        } else {
            got = fill();
        }
        if (got < 0) {
            fail();
            return;
        }
        if (got == 0)
            break;
    }
    // A wait for the disk is not a silent peer: the time-out restarts here.
    if (!m_finished && !m_delegated)
        m_timer.start(m_settings.readTimeoutMs);
}

void ReaderThread::run()
{
    Receiver receiver(m_settings, m_progress, m_queue);
    receiver.begin();
    exec();
}

void runWriter(const DownloadSettings &s, DownloadProgress &progress, TransferQueue &queue)
{
    const bool folderMode = isFolderRequest(s.remotePath);
    const QString base = s.localTarget.endsWith(QLatin1Char('/')) ? s.localTarget : s.localTarget + QLatin1Char('/');
    // The file being received; whatever is unfinished when the writer ends
    // (a failure, a cancel, a peer gone) is removed with it.
    PartFile file;
    auto fail = [&] {
        file.discard();
        progress.writerState = DownloadProgress::Failed;
        queue.close();
        progress.settle(true);
    };
    // A single file always lands on the target itself, whatever name the
    // server sent; folder entries must stay below the target.
    auto target = [&](const QString &name) -> std::optional<QString> {
        if (!folderMode)
            return s.localTarget;
        const auto rel = safeRelativePath(name);
        if (!rel)
            return std::nullopt;
        return base + *rel;
    };
    // Links already in the target tree are never followed: a path is the
    // folder it is opened from (the target, or a single file's folder, which
    // the user chose) and the plain names below it.
    auto below = [&](const QString &path) -> std::pair<QString, QStringList> {
        if (!folderMode) {
            const QFileInfo info(path);
            return {info.absolutePath(), {info.fileName()}};
        }
        return {base, path.mid(base.size()).split(QLatin1Char('/'))};
    };
    auto write = [&](const QString &path, const QByteArray &data, bool create) {
        const auto [from, parts] = below(path);
        if (create ? !file.create(from, parts) : !file.isFor(from, parts) || !file.reopen())
            return false;
        return file.write(data.constData(), data.size());
    };

    SocketToFile fromSocket;
    for (;;) {
        std::optional<Piece> p = queue.pop();
        if (!p) {
            file.discard();
            return; // abandoned
        }
        if (p->kind == Piece::Over) {
            file.discard(); // none is open between files
            progress.writerState = DownloadProgress::Done;
            progress.settle(false);
            return;
        }
        const auto path = target(p->name);
        if (!path) {
            fail();
            return;
        }
        bool ok = false;
        switch (p->kind) {
        case Piece::Folder:
            ok = folderMode && makeFolderBelow(below(*path).first, below(*path).second);
            break;
        case Piece::File:
        case Piece::FileEmpty:
            ok = write(*path, p->data, true);
            break;
        case Piece::FileContinue:
            ok = write(*path, p->data, false);
            break;
        case Piece::Over:
            break;
        }
        if (p->fromSocket > 0) {
            ok = ok && fromSocket.move(
                           p->socket, file.fd(), p->fromSocket, s.readTimeoutMs, [&] { return queue.isClosed(); },
                           [&](qint64 n) { progress.received += n; });
            p->resume(ok);
        }
        if (ok && p->last)
            ok = file.complete();
        else if (ok && s.reopenPerPiece)
            file.close();
        if (!ok) {
            fail();
            return;
        }
    }
}

Download::Download(const DownloadSettings &s) : settings(s), queue(s.queueBytes), reader(settings, progress, queue) {}

Download::~Download()
{
    queue.close();
    if (writer.joinable())
        writer.join();
    reader.quit();
    reader.wait();
}

void Download::start()
{
    writer = std::thread([this] { runWriter(settings, progress, queue); });
    reader.start();
}

} // namespace qor::files
