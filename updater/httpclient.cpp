// SPDX-License-Identifier: GPL-3.0-or-later
#include "httpclient.h"

#include "common/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qor {

// The single-shot watchdog re-arms itself on each tick, so stalls are checked about once a second.
THttpClient::THttpClient(QObject *parent) : QObject(parent), m_net(new QNetworkAccessManager(this))
{
    m_watchdog.setInterval(1000);
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &THttpClient::onWatchdog);
}

THttpClient::~THttpClient()
{
    stop();
}

// Truncates the local file before sending the request. The counters and state are reset before
// get() so the reply's signals find them fresh.
bool THttpClient::start(const QUrl &address, const QString &localFile)
{
    if (m_busy)
        return false;
    m_file.setFileName(localFile);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_received = 0;
    m_begun = false;
    m_state = Running;
    m_busy = true;
    touch();
    m_reply = m_net->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &THttpClient::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &THttpClient::onFinished);
    m_watchdog.start();
    return true;
}

// The reply is disconnected before abort, so its finished signal never reaches onFinished. stop()
// itself emits no done and leaves m_state as it was.
void THttpClient::stop()
{
    m_watchdog.stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file.isOpen())
        m_file.close();
    m_busy = false;
}

void THttpClient::touch()
{
    m_lastProgress = clock().steadyMs();
}

void THttpClient::onReadyRead()
{
    if (!m_reply || m_state != Running)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400)
        return; // the redirect's own body
    if (!m_begun) {
        m_begun = true;
        touch();
        // A missing Content-Length becomes 0, and so does any negative value.
        emit workBegin(qMax<qint64>(0, m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()));
    }
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    m_received += chunk.size();
    // Once Failed, later chunks are ignored by the state check at the top.
    if (m_received > kMaxBytes || m_file.write(chunk) != chunk.size()) {
        m_state = Failed;
        return; // the watchdog reports it
    }
    touch();
    emit work(m_received);
}

void THttpClient::onFinished()
{
    if (!m_reply)
        return;
    if (m_state == Running) {
        // Drains any data still buffered before judging the outcome.
        onReadyRead();
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = m_state == Running && m_reply->error() == QNetworkReply::NoError && status >= 200 &&
                        status < 300 && m_file.flush();
        m_state = ok ? Finished : Failed;
    }
    m_file.close();
    // The watchdog reports the end, as it does for every other outcome.
    m_watchdog.stop();
    // A zero interval runs onWatchdog on a later event-loop pass, so done is emitted outside the
    // reply's signal handler.
    m_watchdog.start(0);
}

void THttpClient::onWatchdog()
{
    m_watchdog.stop();
    if (m_state == Failed || m_state == Finished) {
        // The state values 3 and 0 are exactly what done reports.
        const int result = m_state;
        stop();
        emit done(result);
        return;
    }
    // Fails once kStallMs (15000) pass since the last touch().
    if (clock().steadyMs() - m_lastProgress >= kStallMs) {
        m_state = Failed;
        stop();
        emit done(Failed);
        return;
    }
    m_watchdog.start(1000);
}

} // namespace qor
