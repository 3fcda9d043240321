// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/presence.h"

#include "common/clock.h"
#include "peers/core/messagerouter.h"
#include "peers/core/peerrecords.h"
#include "peers/core/peersender.h"
#include "peers/core/roster.h"
#include "store/sysinfo.h"
#include "transport/core/udpevents.h"

namespace qor {

TPresence::TPresence(TRoster &roster, TPeerSender &sender, const TIdentity &identity, QObject *parent)
    : QObject(parent), m_roster(roster), m_sender(sender), m_id(identity)
{
    // The interval comes from the default timings until setTimings replaces it. The timer does not
    // run until startPeriodic is called.
    m_refreshTimer.setInterval(m_timings.refreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &TPresence::periodicRefresh);
    // Each successful Refresh starts this one-shot window. When it fires, the roster's refresh
    // ends and refreshFinished pairs with refreshStarted.
    m_refreshWindow.setSingleShot(true);
    connect(&m_refreshWindow, &QTimer::timeout, this, [this] {
        m_roster.endRefresh();
        emit refreshFinished();
    });
}

void TPresence::setTimings(const Timings &t)
{
    m_timings = t;
    m_refreshTimer.setInterval(t.refreshIntervalMs);
    m_roster.setBlinkInterval(t.blinkMs);
}

void TPresence::registerHandlers(TMessageRouter &router)
{
    // This handler is shared by mtOnline and mtPresenceQuery. A card that fails to decode is
    // dropped; otherwise the card is applied to the roster with the packet's source address.
    auto cardArrived = [this](const TMsgHeader &h, const TUdpMessage &m) {
        const std::optional<TUserCard> card = decodeUserCard(m.userCard);
        if (!card)
            return;
        const bool cameOnline = m_roster.ApplyUserCard(*card, m.sourceIp);
        // The login notice follows only mtOnline, only when ApplyUserCard reports the user came
        // online, and only when the login/logout setting is on.
        if (h.type == mtOnline && cameOnline && SysInfo.S_LoginOutMsg)
            emit notice(QStringLiteral("上线通知"),
                        QStringLiteral("\n\r") + card->UserName + QStringLiteral(" 上线了！"), card->UserMac);
        // An ignored card (own or empty key) brings no memberships either.
        if (m_roster.isForeignCard(*card))
            m_roster.ApplyMemberships(h.senderKey, m.text);
        // Both announcements and queries get a direct reply with the own card, unless the own
        // status is invisible.
        if (m_roster.ownStatus() != TRoster::kStatusInvisible)
            answerPresence(m.sourceIp, card->UserMac);
    };
    router.registerHandler(mtOnline, SenderRule::NotSelf, cardArrived);
    router.registerHandler(mtPresenceQuery, SenderRule::NotSelf, cardArrived);
    // Only the header is used here. The notice names the sender by the header's display name and
    // carries an empty key.
    router.registerHandler(mtOffline, SenderRule::NotSelf, [this](const TMsgHeader &h, const TUdpMessage &) {
        if (m_roster.MarkOffline(h.senderKey) && SysInfo.S_LoginOutMsg)
            emit notice(QStringLiteral("下线通知"), QStringLiteral("\n\r") + h.senderName + QStringLiteral(" 下线了！"),
                        QString());
    });
    router.registerHandler(mtUserInfo, SenderRule::NotSelf, [this](const TMsgHeader &h, const TUdpMessage &m) {
        std::optional<TUserCard> card = decodeUserCard(m.userCard);
        if (!card || !m_roster.isForeignCard(*card))
            return;
        // The card's own IP field is replaced by the packet's source address before the card is
        // stored.
        card->UserIP = m.sourceIp;
        m_roster.ApplyUserCard(*card, m.sourceIp);
        m_roster.ApplyMemberships(h.senderKey, m.text);
    });
}

void TPresence::answerPresence(const QString &sourceIp, const QString &peerKey)
{
    if (!m_roster.hasOwnCard())
        return;
    // The reply goes only to the asker, with the own group list as text, no group card and the
    // default font block.
    m_sender.send(mtUserInfo, sourceIp, peerKey, m_roster.ownGroupsText(), QByteArray(),
                  encodeUserCard(m_roster.ownCard()), encodeFontBlock(TFontBlock::defaultBlock()));
}

void TPresence::BroadcastPresence(int type, bool withCard)
{
    // Without the card, only the message type is broadcast, and no own card is required. TOwnCard
    // uses this path for going invisible.
    if (!withCard) {
        m_sender.broadcast(quint16(type), QString());
        return;
    }
    if (!m_roster.hasOwnCard())
        return;
    const TUserCard &own = m_roster.syncOwnIdentity();
    m_sender.broadcast(quint16(type), m_roster.ownGroupsText(), QByteArray(), encodeUserCard(own),
                       encodeFontBlock(TFontBlock::defaultBlock()));
}

// This sets the same timestamp Refresh checks, so it holds off Refresh for the guard time without
// broadcasting anything.
void TPresence::markRefreshed()
{
    m_lastRefreshMs = clock().steadyMs();
}

bool TPresence::Refresh()
{
    const qint64 now = clock().steadyMs();
    // A negative last time means none is recorded. Otherwise a call within refreshGuardMs is
    // refused; for example, with a 3000 ms guard, a call 1200 ms after the last returns false.
    if (m_lastRefreshMs >= 0 && now - m_lastRefreshMs < m_timings.refreshGuardMs)
        return false;
    m_lastRefreshMs = now;
    m_roster.beginRefresh();
    emit refreshStarted();
    // The query carries the own card, so receivers learn of this client and, unless invisible,
    // answer with their own cards.
    BroadcastPresence(mtPresenceQuery, true);
    m_refreshWindow.start(m_timings.refreshWindowMs);
    return true;
}

void TPresence::startPeriodic()
{
    m_refreshTimer.start(m_timings.refreshIntervalMs);
}

void TPresence::stopPeriodic()
{
    m_refreshTimer.stop();
}

void TPresence::periodicRefresh()
{
    // While invisible, nothing is sent and the repeating timer keeps its current interval, so the
    // next tick checks again.
    if (m_roster.ownStatus() == TRoster::kStatusInvisible)
        return;
    // The timer is stopped here and restarted at the end so that an interval changed in between
    // applies from this tick on.
    m_refreshTimer.stop();
    const QList<TGroupEntry> &groups = m_roster.groups();
    // One tick broadcasts the own card and queues every group that is not dropped. Each later
    // tick, at the group spacing, broadcasts one group's card under its GroupID until the queue
    // empties and the long interval returns. For example, three live groups take four ticks in
    // all.
    if (m_groupRefreshQueue.isEmpty()) {
        BroadcastPresence(mtUserInfo, true);
        for (int i = 0; i < groups.size(); ++i)
            if (!groups.at(i).dropped)
                m_groupRefreshQueue << i;
        if (!m_groupRefreshQueue.isEmpty())
            m_refreshTimer.setInterval(m_timings.groupRefreshSpacingMs);
    } else {
        const int i = m_groupRefreshQueue.takeFirst();
        // The index is checked again because the group list may shrink, or mark a group dropped,
        // between ticks. A stale index is skipped but still uses up its tick.
        if (i >= 0 && i < groups.size() && !groups.at(i).dropped)
            m_sender.broadcast(mtGroupMember, QString(), encodeGroupCard(groups.at(i).card), QByteArray(), QByteArray(),
                               groups.at(i).card.GroupID);
        if (m_groupRefreshQueue.isEmpty())
            m_refreshTimer.setInterval(m_timings.refreshIntervalMs);
    }
    m_refreshTimer.start();
}

} // namespace qor
