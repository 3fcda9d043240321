// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/filesendclient.h"

#include "files/core/download.h"

namespace qor {

TFileSendClient::Options TFileSendClient::Options::updater()
{
    Options o;
    o.connectTimeoutMs = 5000;
    o.readTimeoutMs = 5000;
    o.reopenPerPiece = true;
    o.cancellable = false;
    o.finalProgress = false;
    return o;
}

TFileSendClient::TFileSendClient(QObject *parent) : TFileSendClient(Options(), parent) {}

TFileSendClient::TFileSendClient(const Options &options, QObject *parent)
    : QObject(parent), m_options(options), m_timer(this), m_deadline(this)
{
    // A coarse timer may slip under load; progress is promised every tick.
    m_timer.setTimerType(Qt::PreciseTimer);
    // Each tick emits the progress signals and checks whether the download has ended, so events
    // come from this object's thread only.
    connect(&m_timer, &QTimer::timeout, this, &TFileSendClient::tick);
    m_deadline.setSingleShot(true);
    // An expired total time-out ends the download as failed (code 0). The null check keeps a
    // timeout that arrives after the download is gone from raising a second OnEnd.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_download)
            finishWith(0);
    });
}

TFileSendClient::~TFileSendClient()
{
    stop();
}

bool TFileSendClient::Start(const QString &Host, quint16 Port, const QString &RemotePath, const QString &LocalTarget,
                            int Purpose, int Context)
{
    // Only one download runs at a time; the running one is left untouched.
    if (m_download)
        return false;
    files::DownloadSettings s;
    s.host = Host;
    s.port = Port;
    s.remotePath = RemotePath;
    s.localTarget = LocalTarget;
    s.purpose = Purpose;
    s.context = Context;
    s.connectTimeoutMs = m_options.connectTimeoutMs;
    s.readTimeoutMs = m_options.readTimeoutMs;
    s.reopenPerPiece = m_options.reopenPerPiece;
    // A piece size of zero or less becomes 1, so the hand-over never gets an empty piece size.
    s.pieceBytes = qMax<qint64>(1, m_options.pieceBytes);
    s.queueBytes = m_options.queueBytes;
    s.maxBytes = m_options.maxBytes;
    s.localAddress = m_options.localAddress;
    // The Start arguments are kept so that every signal of this download carries them.
    m_host = Host;
    m_localTarget = LocalTarget;
    m_purpose = Purpose;
    m_context = Context;
    m_startReported = false;
    // Every Start gets a new number. A callback queued by an earlier download still holds the old
    // number and is dropped: download 1 settles and queues a tick with 1, then Cancel and Start
    // make it 2, and the queued call sees 1 != 2 and does nothing.
    ++m_generation;
    m_download = std::make_unique<files::Download>(s);
    // The end is reported as soon as it is known, not at the next tick.
    const quint64 generation = m_generation;
    m_download->progress.onSettled = [this, generation] {
        // The call is queued, so tick runs later on this object's thread from the event loop,
        // never inside the callback itself.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (m_download && generation == m_generation)
                    tick();
            },
            Qt::QueuedConnection);
    };
    m_download->start();
    m_timer.start(m_options.tickMs);
    // A total time-out of zero or less sets no deadline.
    if (m_options.totalTimeoutMs > 0)
        m_deadline.start(m_options.totalTimeoutMs);
    return true;
}

bool TFileSendClient::Cancel()
{
    if (!m_options.cancellable || !m_download)
        return false;
    finishWith(2);
    return true;
}

void TFileSendClient::tick()
{
    if (!m_download) {
        m_timer.stop();
        return;
    }
    // A handler may cancel or start another download; then this tick is over.
    const quint64 generation = m_generation;
    auto same = [&] { return m_download && generation == m_generation; };
    files::DownloadProgress &p = m_download->progress;
    // OnBegin waits until a positive total is known, and OnProgress comes only on later ticks. A
    // download whose total stays 0 ends with OnEnd and never raises OnBegin.
    if (!m_startReported) {
        const qint64 total = p.total;
        if (total > 0) {
            m_startReported = true;
            emit OnBegin(m_localTarget, m_host, total, m_purpose, m_context);
            if (!same())
                return;
        }
    } else {
        emit OnProgress(m_localTarget, m_host, p.received, m_purpose, m_context);
        if (!same())
            return;
    }
    const int reader = m_download->progress.readerState;
    const int writer = m_download->progress.writerState;
    // A failure on either side ends the download as failed, even when the other side is done.
    if (reader == files::DownloadProgress::Failed || writer == files::DownloadProgress::Failed) {
        finishWith(0);
    } else if (reader == files::DownloadProgress::Done && writer == files::DownloadProgress::Done) {
        // This makes the last OnProgress before OnEnd 1 carry the final count, even when this tick
        // only raised OnBegin.
        if (m_options.finalProgress) {
            emit OnProgress(m_localTarget, m_host, m_download->progress.received, m_purpose, m_context);
            if (!same())
                return;
        }
        finishWith(1);
    }
}

void TFileSendClient::finishWith(int code)
{
    // The values are copied first because OnEnd passes them by reference. A receiver that calls
    // Start would otherwise change what later receivers see.
    const QString target = m_localTarget;
    const QString host = m_host;
    const int purpose = m_purpose;
    const int context = m_context;
    // Stopping comes before the signal, so receivers see active() false and may Start again at
    // once.
    stop();
    emit OnEnd(target, host, code, purpose, context);
}

void TFileSendClient::stop()
{
    m_timer.stop();
    m_deadline.stop();
    m_download.reset();
    m_startReported = false;
}

} // namespace qor
