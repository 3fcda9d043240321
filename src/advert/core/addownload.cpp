// SPDX-License-Identifier: GPL-3.0-or-later
#include "advert/core/addownload.h"

#include "advert/core/adlist.h"
#include "common/gbk.h"
#include "common/plainname.h"
#include "update/core/updatelistfetch.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>
#include <functional>

Q_LOGGING_CATEGORY(lcAdvert, "qor.advert")

namespace qor {

namespace {

const QString kListPath = QStringLiteral("/uploadfiles/AdList/AdList.txt");
const QString kPicturePath = QStringLiteral("/uploadfiles/AdList/");
const QString kStatisticsPath = QStringLiteral("/Statistics.aspx?type=1");
const QString kListFile = QStringLiteral("AdList.txt");

// The list as lines: UTF-8, or the local code page when it is not UTF-8.
QStringList listLines(const QByteArray &body)
{
    // The decoder records errors across the whole body, so invalid UTF-8 anywhere makes the entire
    // body be read with fromGbk instead.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(body);
    if (utf8.hasError())
        text = fromGbk(body);
    QStringList lines;
    // Splits on LF and drops a trailing CR, so CRLF and LF lists read the same; empty lines are
    // skipped.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
        // At most kMaxLines non-empty lines are kept; the rest of the body is ignored.
        if (lines.size() == TADDownLoadThread::kMaxLines)
            break;
    }
    return lines;
}

// Written under a temporary name and renamed into place: a half-written file
// is never taken for a picture or a list.
bool saveFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

// The download's steps, one at a time, each continuing when its reply arrives.
// Lives on the download thread.
class AdDownloadWorker : public QObject {
public:
    using Then = std::function<void(bool ok, const QByteArray &body)>;

    AdDownloadWorker(TAdList &list, const TADDownLoadThread::Config &config, const std::atomic_bool &stop)
        : m_list(list), m_config(config), m_stop(stop)
    {
    }

    void run()
    {
        m_fetch = new TUpdateListFetch(this);
        // One request is in flight at a time. The continuation is taken out before it runs, so it
        // may call get() and set the next one.
        connect(m_fetch, &TUpdateListFetch::finished, this, [this](bool ok, const QByteArray &body) {
            const Then then = std::exchange(m_then, nullptr);
            if (then)
                then(ok, body);
        });
        m_folder = QDir(m_config.htmlFolder);
        if (!QDir().mkpath(m_folder.absolutePath()))
            return finish();
        get(kListPath, TADDownLoadThread::kMaxListBytes, [this](bool ok, const QByteArray &body) {
            // The list is saved before its lines are used; a failed save ends the download.
            if (!ok || !saveFile(m_folder.filePath(kListFile), body))
                return finish();
            m_lines = listLines(body);
            get(kStatisticsPath, TADDownLoadThread::kMaxListBytes, [this](bool reached, const QByteArray &) {
                if (!reached)
                    return finish();
                nextLine();
            });
        });
    }

private:
    void get(const QString &path, qint64 maxBytes, Then then)
    {
        m_then = std::move(then);
        if (!m_fetch->start(QUrl(m_config.server.toString() + path), TUpdateListFetch::kTimeoutMs, maxBytes))
            finish();
    }

    void nextLine()
    {
        // m_stop is checked only here, between lines, so a stop takes effect after the current
        // picture.
        if (m_stop.load() || m_next >= m_lines.size())
            return finish();
        const QString line = m_lines.at(m_next++);
        const QString name = TAdList::nameOf(line);
        if (!IsPlainFileName(name)) {
            qCInfo(lcAdvert) << "advertisement skipped, not a plain file name:" << name;
            return pause();
        }
        const QString file = m_folder.filePath(name);
        QFile present(file);
        // A picture already on disk that decodes is reused without a request.
        if (present.open(QIODevice::ReadOnly) && TADDownLoadThread::isUsablePicture(present)) {
            add(line);
            return pause();
        }
        present.close();
        // Percent-encoding keeps spaces and reserved characters in the name as part of the path.
        const QString path = kPicturePath + QString::fromLatin1(QUrl::toPercentEncoding(name));
        get(path, TADDownLoadThread::kMaxPictureBytes, [this, line, file](bool ok, const QByteArray &body) {
            // QBuffer needs a non-const array, so the body is copied in order to check it as a
            // picture.
            QByteArray bytes = body;
            QBuffer buffer(&bytes);
            if (ok && buffer.open(QIODevice::ReadOnly) && TADDownLoadThread::isUsablePicture(buffer) &&
                saveFile(file, body))
                add(line);
            else
                qCInfo(lcAdvert) << "advertisement picture skipped:" << TAdList::nameOf(line);
            pause();
        });
    }

    void pause()
    {
        // Every line waits kLinePauseMs before the next. Going through the event loop means the
        // call stack does not grow line by line.
        QTimer::singleShot(TADDownLoadThread::kLinePauseMs, this, [this] { nextLine(); });
    }

    void add(const QString &line)
    {
        TAdList *list = &m_list;
        // TAdList lives on the main thread, so the line is appended there by a queued call.
        QMetaObject::invokeMethod(
            list, [list, line] { list->add(line); }, Qt::QueuedConnection);
    }

    // Quitting the loop ends the download; QThread::finished then deletes the worker and emits
    // this object's finished.
    void finish() { thread()->quit(); }

    TAdList &m_list;
    const TADDownLoadThread::Config m_config;
    const std::atomic_bool &m_stop;
    TUpdateListFetch *m_fetch = nullptr;
    Then m_then;
    QDir m_folder;
    QStringList m_lines;
    int m_next = 0;
};

} // namespace

TADDownLoadThread::TADDownLoadThread(TAdList &list, Config config, QObject *parent)
    : QObject(parent), m_list(list), m_config(std::move(config))
{
    m_thread.setObjectName(QStringLiteral("TADDownLoadThread"));
    connect(&m_thread, &QThread::finished, this, &TADDownLoadThread::finished);
}

TADDownLoadThread::~TADDownLoadThread()
{
    terminate();
}

void TADDownLoadThread::start()
{
    // A running download is not restarted. A finished one can start again with a fresh worker.
    if (m_thread.isRunning())
        return;
    // Reset before the new worker runs, so an earlier terminate does not stop it at its first
    // line.
    m_stop = false;
    auto *worker = new AdDownloadWorker(m_list, m_config, m_stop);
    worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, worker, &AdDownloadWorker::run);
    connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
    m_thread.start();
}

void TADDownLoadThread::terminate()
{
    m_stop = true;
    m_thread.quit();
    m_thread.wait();
}

bool TADDownLoadThread::isUsablePicture(QIODevice &device)
{
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    // The size comes from the header before any decoding. For example, 4000 x 300 is refused
    // against the 2048 limit without being decoded.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return false;
    // A valid header can still hold broken data; the full decode catches that.
    return !reader.read().isNull();
}

} // namespace qor
