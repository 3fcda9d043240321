// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/core/updatelistfetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qor {

// The access manager is a child, so Qt deletes it with this object, after the destructor has
// cancelled.
TUpdateListFetch::TUpdateListFetch(QObject *parent) : QObject(parent), m_net(new QNetworkAccessManager(this)) {}

TUpdateListFetch::~TUpdateListFetch()
{
    // Cancelling here disconnects the reply, so none of its signals reaches an object that is
    // being destroyed.
    cancel();
}

void TUpdateListFetch::cancel()
{
    // m_reply is cleared and the reply disconnected before abort, so the finished signal that
    // abort raises never reaches onFinished and no finished() is emitted.
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        // deleteLater, because the reply may still be inside one of its own signal emissions.
        reply->deleteLater();
    }
    m_body.clear();
}

bool TUpdateListFetch::start(const QUrl &address, int timeoutMs, qint64 maxBytes)
{
    // Only one fetch at a time: m_body, m_tooLarge and m_maxBytes belong to the running one.
    if (m_reply)
        return false;
    m_body.clear();
    m_tooLarge = false;
    m_maxBytes = maxBytes;
    QNetworkRequest request(address);
    // NoLessSafeRedirectPolicy refuses a redirect from https to http; at most five hops are
    // followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // The transfer timeout counts time without data, not the whole transfer.
    request.setTransferTimeout(timeoutMs);
    // AlwaysNetwork: a cached copy could hide a newer list.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_net->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &TUpdateListFetch::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &TUpdateListFetch::onFinished);
    return true;
}

void TUpdateListFetch::onReadyRead()
{
    if (!m_reply || m_tooLarge)
        return;
    // Reads at most one byte past the limit, so an oversized body is caught without buffering
    // more; with 65536 as the limit and 65000 bytes held, up to 537 bytes are read, and 65537
    // trips it.
    m_body += m_reply->read(m_maxBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBytes) {
        m_tooLarge = true;
        // abort raises finished, where m_tooLarge makes the result a failure.
        m_reply->abort();
    }
}

void TUpdateListFetch::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Picks up bytes still buffered when finished comes without a last readyRead.
    if (!m_tooLarge && reply->error() == QNetworkReply::NoError)
        onReadyRead();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing status reads as 0, so a reply without an HTTP status never counts as ok.
    const bool ok = !m_tooLarge && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    // Cleared before the emit, so a slot connected to finished() may start the next fetch at once.
    m_reply = nullptr;
    reply->deleteLater();
    const QByteArray body = ok ? m_body : QByteArray();
    m_body.clear();
    emit finished(ok, body);
}

} // namespace qor
