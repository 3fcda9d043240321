// SPDX-License-Identifier: GPL-3.0-or-later
#include "advert/core/advertservice.h"

#include "advert/core/addownload.h"
#include "advert/core/adsettings.h"
#include "common/datafolders.h"
#include "common/plainname.h"
#include "update/core/updateservice.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace qor {

TAdvertService::TAdvertService(QObject *parent) : QObject(parent) {}

TAdvertService::~TAdvertService()
{
    stop();
}

TAdvertService::Config TAdvertService::clientConfig()
{
    const TAdSettings s = ReadAdSettings(paths::iniFile());
    return Config{s.server, paths::htmlFolder(), s.webSite, s.page};
}

void TAdvertService::configure(Config config)
{
    m_config = std::move(config);
}

QUrl TAdvertService::serverAddress() const
{
    if (m_config.server.isEmpty())
        return QUrl();
    // StrictMode rejects malformed input rather than correcting it.
    const QUrl url(QStringLiteral("http://") + m_config.server, QUrl::StrictMode);
    // Only a host and a port: anything else would change what the paths ask.
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || !url.userInfo().isEmpty() ||
        url.hasQuery() || url.hasFragment())
        return QUrl();
    return url;
}

void TAdvertService::startAfterUpdateCheck(TUpdateService &update)
{
    // The connection fires once, on the next checkFinished only. The download then starts unless
    // UpdateState is 1.
    connect(
        &update, &TUpdateService::checkFinished, this,
        [this, &update] {
            if (update.UpdateState != 1)
                startDownload();
        },
        Qt::SingleShotConnection);
}

void TAdvertService::startDownload()
{
    // m_started is never reset, so a later call does nothing, even after the download has ended.
    if (m_started)
        return;
    m_started = true;
    const QUrl server = serverAddress();
    if (server.isEmpty()) {
        // Queued so that receivers connected after this call still get downloadFinished.
        QMetaObject::invokeMethod(this, &TAdvertService::downloadFinished, Qt::QueuedConnection);
        return;
    }
    // The download holds a reference to m_list. The destructor's stop() waits for the thread
    // before m_list is destroyed.
    m_download = std::make_unique<TADDownLoadThread>(m_list, TADDownLoadThread::Config{server, m_config.htmlFolder});
    connect(m_download.get(), &TADDownLoadThread::finished, this, &TAdvertService::downloadFinished);
    m_download->start();
}

void TAdvertService::stop()
{
    if (m_download)
        m_download->terminate();
}

bool TAdvertService::downloading() const
{
    return m_download && m_download->isRunning();
}

TAdvertService::Choice TAdvertService::choose() const
{
    if (!m_list.isEmpty()) {
        const QStringList &lines = m_list.lines();
        // bounded(n) returns 0 to n-1, so any line may be picked.
        const QString name = TAdList::nameOf(lines.at(QRandomGenerator::global()->bounded(int(lines.size()))));
        const QString file = QDir(m_config.htmlFolder).filePath(name);
        const QUrl target = billingAddress(name);
        // The picture is used only if its name is plain, its file exists and a billing address can
        // be built; otherwise the built-in one is shown.
        if (IsPlainFileName(name) && QFileInfo(file).isFile() && !target.isEmpty())
            return Choice{file, target};
    }
    return Choice{QString(), m_config.webSite};
}

QUrl TAdvertService::billingAddress(const QString &fileName) const
{
    QUrl url = serverAddress();
    if (url.isEmpty())
        return QUrl();
    // For example, "ad1.big.png" gives imgname=ad1, while a name without a dot gives an empty
    // imgname.
    const int dot = int(fileName.indexOf(QLatin1Char('.')));
    url.setPath(QStringLiteral("/Billing.aspx"));
    url.setQuery(QStringLiteral("imgname=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(dot < 0 ? QString() : fileName.left(dot))));
    return url;
}

} // namespace qor
