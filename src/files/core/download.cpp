#include "files/core/download.h"

#include "files/core/nofollow.h"
#include "files/core/wirepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <unistd.h>

namespace qor::files {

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
    // Unbuffered: reads go from the kernel straight into the piece, and
    // nothing piles up ahead of the reader; while it waits for the disk, TCP
    // flow control holds the sender.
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
    m_socket->abort();
    m_progress.settle(true);
}

bool Receiver::hand(Piece::Kind kind)
{
    Piece p;
    p.kind = kind;
    p.name = m_name;
    p.data = std::move(m_piece);
    m_piece = QByteArray();
    if (m_queue.push(std::move(p)))
        return true;
    // The writer gave up or the download was stopped.
    fail();
    return false;
}

void Receiver::process()
{
    // Reads until the kernel has nothing more: on an unbuffered socket a
    // read of -1 is how the peer's close is seen.
    while (!m_finished) {
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            fail();
            return;
        }
        if (!m_inData) {
            const qsizetype have = m_head.size();
            m_head.resize(TTransferHead::kSize);
            const qint64 got = m_socket->read(m_head.data() + have, TTransferHead::kSize - have);
            m_head.resize(have + qMax<qint64>(got, 0));
            if (got < 0) {
                fail();
                return;
            }
            if (got == 0)
                break;
            if (m_head.size() < TTransferHead::kSize)
                continue;
            const auto head = decodeTransferHead(m_head);
            m_head.clear();
            if (!head || head->Mark != TTransferHead::kMark) {
                fail();
                return;
            }
            m_name = head->name();
            switch (head->Cmd) {
            case TTransferHead::cmdTotal:
                if (m_settings.maxBytes > 0 && head->Size > m_settings.maxBytes) {
                    fail();
                    return;
                }
                m_progress.total = head->Size;
                break;
            case TTransferHead::cmdFile:
                // Checked before any of the data is read: what was declared
                // so far must fit the limit.
                if (m_settings.maxBytes > 0 && head->Size > m_settings.maxBytes - m_progress.received) {
                    fail();
                    return;
                }
                if (head->Size > 0) {
                    m_inData = true;
                    m_firstPiece = true;
                    m_left = head->Size;
                    m_piece.reserve(qMin(m_left, m_settings.pieceBytes));
                } else if (!hand(Piece::FileEmpty)) {
                    return;
                }
                break;
            case TTransferHead::cmdFolder:
                if (!hand(Piece::Folder))
                    return;
                break;
            case TTransferHead::cmdOver:
                m_name = QStringLiteral("OVER");
                if (!hand(Piece::Over))
                    return;
                m_finished = true;
                m_progress.readerState = DownloadProgress::Done;
                m_timer.stop();
                m_socket->abort();
                m_progress.settle(false);
                return;
            default:
                break; // unknown replies are skipped
            }
            continue;
        }
        const qint64 want = qMin(m_left, m_settings.pieceBytes - m_piece.size());
        const qsizetype old = m_piece.size();
        m_piece.resize(old + want);
        const qint64 got = m_socket->read(m_piece.data() + old, want);
        m_piece.resize(old + qMax<qint64>(got, 0));
        if (got < 0) {
            fail();
            return;
        }
        if (got == 0)
            break;
        m_left -= got;
        m_progress.received += got;
        if (m_left == 0) {
            m_inData = false;
            if (!hand(m_firstPiece ? Piece::File : Piece::FileContinue))
                return;
        } else if (m_piece.size() >= m_settings.pieceBytes) {
            if (!hand(m_firstPiece ? Piece::File : Piece::FileContinue))
                return;
            m_firstPiece = false;
            m_piece.reserve(qMin(m_left, m_settings.pieceBytes));
        }
    }
    // A wait for the disk is not a silent peer: the time-out restarts here.
    if (!m_finished)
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
    QFile file;
    auto fail = [&] {
        file.close();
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
    QString openPath;
    auto write = [&](const QString &path, const QByteArray &data, bool create) {
        if (create || !file.isOpen() || openPath != path) {
            file.close();
            openPath.clear();
            const auto [from, parts] = below(path);
            const int fd = openBelowForWriting(from, parts, create);
            if (fd < 0)
                return false;
            const auto mode =
                QIODevice::WriteOnly | QIODevice::Unbuffered | (create ? QIODevice::NotOpen : QIODevice::Append);
            if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                return false;
            }
            openPath = path;
        }
        if (!data.isEmpty() && file.write(data) != data.size())
            return false;
        if (s.reopenPerPiece)
            file.close();
        return true;
    };

    for (;;) {
        std::optional<Piece> p = queue.pop();
        if (!p) {
            file.close();
            return; // abandoned
        }
        if (p->kind == Piece::Over) {
            file.close();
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
    reader.quit();
    reader.wait();
    if (writer.joinable())
        writer.join();
}

void Download::start()
{
    writer = std::thread([this] { runWriter(settings, progress, queue); });
    reader.start();
}

} // namespace qor::files
