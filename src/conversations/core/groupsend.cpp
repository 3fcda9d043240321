// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/groupsend.h"

#include "common/clock.h"
#include "common/datafolders.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"

#include <QDateTime>

namespace qor {

TGroupSend::TGroupSend(TChatService &chat, TFileOffers &offers, QObject *parent)
    : QObject(parent), m_chat(chat), m_offers(offers)
{
    // The lock is single-shot and simply runs out after kShakeLockMs; while it runs, further group
    // shakes are refused.
    m_shakeLock.setObjectName(QStringLiteral("tmrGroupShakeLock"));
    m_shakeLock.setSingleShot(true);
    m_shakeLock.setInterval(kShakeLockMs);
}

bool TGroupSend::SendOffers(const QStringList &macs, const QList<TFileOffers::Item> &items)
{
    // The count is reset first, so it counts only this call's deliveries. False means only that
    // there was nothing to offer.
    m_delivered = 0;
    if (items.isEmpty())
        return false;
    for (const QString &mac : macs)
        if (m_offers.OfferTo(mac, items) == TFileOffers::OfferResult::Sent)
            ++m_delivered;
    return true;
}

bool TGroupSend::SendChat(const QStringList &macs, const TPreparedContent &content, const TFontBlock &font)
{
    m_delivered = 0;
    // The content is refused only when both its outgoing and relay forms are blank. True is
    // returned even if no recipient received it.
    if (content.outgoing.trimmed().isEmpty() && content.relay.trimmed().isEmpty())
        return false;
    for (const QString &mac : macs)
        if (m_chat.SendChatAnyLength(mac, content, font) == TChatService::SendResult::Sent)
            ++m_delivered;
    return true;
}

bool TGroupSend::SendText(const QStringList &macs, const QString &text, const TFontBlock &font)
{
    // The text is prepared once, with the current wall time, and the same content is sent to every
    // recipient.
    const TPreparedContent prepared = PrepareForSending(
        text, [](int) { return QString(); }, QString(), paths::sendFaceFolder(),
        QDateTime::fromMSecsSinceEpoch(clock().wallMs()));
    return SendChat(macs, prepared, font);
}

TGroupSend::ShakeResult TGroupSend::SendShake(const QStringList &macs)
{
    m_delivered = 0;
    // One lock covers the whole group, so a single shake reaches every listed recipient and the
    // next waits for the interval to pass.
    if (m_shakeLock.isActive())
        return ShakeResult::Locked;
    m_shakeLock.start();
    for (const QString &mac : macs)
        if (m_chat.SendShakeUnlocked(mac) == TChatService::ShakeResult::Sent)
            ++m_delivered;
    return ShakeResult::Sent;
}

} // namespace qor
