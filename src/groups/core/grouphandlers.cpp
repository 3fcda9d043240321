// SPDX-License-Identifier: GPL-3.0-or-later
// What the groups service does with the group messages of colleagues.
#include "groups/core/groups.h"

#include "groups/core/groupslog.h"
#include "peers/core/identity.h"
#include "peers/core/messagerouter.h"
#include "peers/core/peerrecords.h"
#include "peers/core/peersender.h"
#include "peers/core/roster.h"
#include "transport/core/udpevents.h"

#include <optional>

namespace qor {

namespace {

// A card worth looking at: it decodes and names a group.
std::optional<TGroupCard> groupCardOf(const TUdpMessage &m)
{
    std::optional<TGroupCard> card = decodeGroupCard(m.groupCard);
    if (card && card->GroupID.trimmed().isEmpty())
        card.reset();
    return card;
}

} // namespace

void TGroups::registerHandlers(TMessageRouter &router)
{
    // A known sender is required, oneself included; one's own group messages
    // come back from the broadcast and are ignored, except mtGroupLeave.
    const auto fromColleague = [this](auto handle) {
        return [this, handle](const TMsgHeader &h, const TUdpMessage &m) {
            if (h.senderKey != m_id.macKey)
                handle(h, m);
        };
    };
    router.registerHandler(mtGroupInvite, SenderRule::Known,
                           fromColleague([this](const TMsgHeader &h, const TUdpMessage &m) {
                               const std::optional<TGroupCard> card = groupCardOf(m);
                               if (!card)
                                   return;
                               StoreGroupCard(h.senderKey, *card);
                               // The card held, which is the invitation's only when it came from the creator.
                               if (!invisible() && liveGroup(card->GroupID))
                                   broadcastCard(mtGroupJoined, m_roster.group(card->GroupID)->card);
                           }));
    router.registerHandler(mtGroupJoined, SenderRule::Known,
                           fromColleague([this](const TMsgHeader &h, const TUdpMessage &m) {
                               const std::optional<TGroupCard> card = groupCardOf(m);
                               if (!card || !AcceptMemberCard(h.senderKey, *card) || invisible())
                                   return;
                               sendCard(mtGroupMember, m.sourceIp, h.senderKey, m_roster.group(card->GroupID)->card);
                           }));
    router.registerHandler(mtGroupMember, SenderRule::Known,
                           fromColleague([this](const TMsgHeader &h, const TUdpMessage &m) {
                               if (const std::optional<TGroupCard> card = groupCardOf(m))
                                   AcceptMemberCard(h.senderKey, *card);
                           }));
    router.registerHandler(mtGroupUpdate, SenderRule::Known,
                           fromColleague([this](const TMsgHeader &h, const TUdpMessage &m) {
                               if (const std::optional<TGroupCard> card = groupCardOf(m))
                                   ApplyGroupUpdate(h.senderKey, *card);
                           }));
    // Anyone may send a leave, and anyone can make himself a member first; a
    // group is dropped only on one's own word or on its creator's.
    router.registerHandler(mtGroupLeave, SenderRule::Known, [this](const TMsgHeader &h, const TUdpMessage &) {
        if (h.senderKey != m_id.macKey && !isCreator(h.extraKey, h.senderKey)) {
            if (liveGroup(h.extraKey))
                qCWarning(lcGroups) << "leave for group" << h.extraKey << "from" << h.senderKey
                                    << "ignored: not its creator";
            return;
        }
        if (RemoveGroup(h.extraKey))
            m_sender.broadcast(mtGroupLeft, QString(), QByteArray(), QByteArray(), QByteArray(), h.extraKey);
    });
    router.registerHandler(
        mtGroupLeft, SenderRule::Known,
        fromColleague([this](const TMsgHeader &h, const TUdpMessage &) { RemoveMember(h.senderKey, h.extraKey); }));
    // Answered even while invisible, and to anyone.
    router.registerHandler(mtGroupListQuery, SenderRule::NotSelf, [this](const TMsgHeader &h, const TUdpMessage &m) {
        m_sender.send(mtGroupList, m.sourceIp, h.senderKey, groupListText());
    });
    router.registerHandler(mtGroupList, SenderRule::NotSelf, [this](const TMsgHeader &h, const TUdpMessage &m) {
        if (m_network.addAnswer(h.senderKey, m.text))
            emit networkGroupsChanged();
    });
}

} // namespace qor
