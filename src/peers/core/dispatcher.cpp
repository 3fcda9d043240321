// The dispatcher: every accepted peer message reaches the client here, on the
// main thread, one at a time; the sender checks run in the order given.
#include "peers/core/qorclient.h"

#include "shell/core/sysinfo.h"
#include "transport/core/udpevents.h"

namespace qor {

void TQorClient::answerPresence(const QString &sourceIp, const QString &peerKey)
{
    // Nothing is answered while m_ownIndex is negative, since the reply carries ownCard().
    if (m_ownIndex < 0)
        return;
    // The reply goes to the asking address and key and carries the own group memberships as text,
    // the own user card and the default font block.
    sendMessage(mtUserInfo, sourceIp, peerKey, ownGroupsText(), QByteArray(), encodeUserCard(ownCard()),
                encodeFontBlock(TFontBlock::defaultBlock()));
}

void TQorClient::Dispatch(const TUdpMessage &m)
{
    // If the header does not decode, the whole message is dropped before any sender check.
    const std::optional<TMsgHeader> decoded = decodeMsgHeader(m.header);
    if (!decoded)
        return;
    const TMsgHeader &h = *decoded;
    const bool fromSelf = h.senderKey == m_id.macKey;
    // The lambda defers AcceptSender so it runs only in the cases that call it; the presence and
    // user-info cases skip it and check the decoded card instead.
    auto known = [&] { return AcceptSender(h.senderKey, m.sourceIp); };

    switch (h.type) {
    case mtChat: {
        if (!known())
            return;
        // A missing or undecodable font block falls back to the default rather than dropping the
        // chat.
        const TFontBlock font = decodeFontBlock(m.fontBlock).value_or(TFontBlock::defaultBlock());
        emit chatReceived(h, font, m.sourceIp, m.text);
        AddRecentContact(h.senderKey, h.senderName, false, false);
        return;
    }
    case mtFileOffer:
        if (known())
            emit fileOfferReceived(h, m.text);
        return;
    case mtOnline:
    case mtPresenceQuery: {
        if (fromSelf)
            return;
        const std::optional<TUserCard> card = decodeUserCard(m.userCard);
        if (!card)
            return;
        // ApplyUserCard's result tells whether the user came online; only an mtOnline that does so
        // raises the notice, and only when S_LoginOutMsg is set.
        const bool cameOnline = ApplyUserCard(*card);
        if (h.type == mtOnline && cameOnline && SysInfo.S_LoginOutMsg)
            emit notice(QStringLiteral("上线通知"), QStringLiteral("\n\r") + card->UserName + QStringLiteral(" 上线了！"),
                        card->UserMac);
        ApplyMemberships(h.senderKey, m.text);
        // Each presence message is answered with mtUserInfo unless the own status is invisible;
        // the mtUserInfo case never answers back, so the exchange stops there.
        if (m_status != kStatusInvisible)
            answerPresence(m.sourceIp, card->UserMac);
        return;
    }
    case mtOffline:
        // The notice needs MarkOffline to return true as well as S_LoginOutMsg.
        if (!fromSelf && MarkOffline(h.senderKey) && SysInfo.S_LoginOutMsg)
            emit notice(QStringLiteral("下线通知"), QStringLiteral("\n\r") + h.senderName + QStringLiteral(" 下线了！"),
                        QString());
        return;
    case mtUserInfo: {
        if (fromSelf)
            return;
        std::optional<TUserCard> card = decodeUserCard(m.userCard);
        if (!card)
            return;
        // The card's own UserIP is replaced by the address the datagram came from.
        card->UserIP = m.sourceIp;
        ApplyUserCard(*card);
        ApplyMemberships(h.senderKey, m.text);
        return;
    }
    case mtShake:
        if (known())
            emit shakeReceived(h);
        return;
    case mtGroupLeave:
        // Also sent to one's own address when leaving: the own key passes.
        if (known() && RemoveGroup(h.extraKey))
            sendMessage(mtGroupLeft, m_id.broadcast, QString(), QString(), QByteArray(), QByteArray(), QByteArray(),
                        h.extraKey);
        return;
    case mtFileRefuse:
        if (known())
            emit fileRefused(h, m.text, m.sourceIp);
        return;
    case mtGroupListQuery: {
        if (fromSelf)
            return;
        QString text;
        // Dropped groups are left out; each remaining group adds three quoted fields, each
        // followed by a comma, e.g. "G1","Team","Ann",.
        for (const TGroupEntry &g : std::as_const(m_groups)) {
            if (g.dropped)
                continue;
            for (const QString &field : {g.card.GroupID, g.card.GroupName, g.card.CreateName})
                text += QLatin1Char('"') + field + QStringLiteral("\",");
        }
        sendMessage(mtGroupList, m.sourceIp, h.senderKey, text);
        return;
    }
    case mtGroupList:
        if (!fromSelf)
            emit groupListReceived(h.senderKey, m.text);
        return;
    default:
        // Group membership, group chat and the shared catalogue arrive with
        // their own handlers; until then their messages are dropped.
        return;
    }
}

} // namespace qor
