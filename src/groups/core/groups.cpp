// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/core/groups.h"

#include "common/tdatetime.h"
#include "groups/core/groupnumber.h"
#include "groups/core/groupslog.h"
#include "peers/core/identity.h"
#include "peers/core/peerrecords.h"
#include "peers/core/peersender.h"
#include "peers/core/roster.h"
#include "store/dmoperate.h"

// Messages below warning level, including the creator and ignored-details notes, stay hidden
// unless the category is enabled by configuration.
Q_LOGGING_CATEGORY(lcGroups, "qor.groups", QtWarningMsg)

namespace qor {

TGroups::TGroups(TDMOperate &dm, TRoster &roster, TPeerSender &sender, const TIdentity &identity, QObject *parent)
    : QObject(parent), m_dm(dm), m_roster(roster), m_sender(sender), m_id(identity)
{
}

bool TGroups::invisible() const
{
    // Without an own card the user is never treated as invisible.
    return m_roster.hasOwnCard() && m_roster.ownStatus() == TRoster::kStatusInvisible;
}

bool TGroups::liveGroup(const QString &groupId) const
{
    const TGroupEntry *g = m_roster.group(groupId);
    return g && !g->dropped;
}

void TGroups::recordCreator(const QString &groupId, const QString &mac)
{
    // The roster is updated first, so a store failure leaves the creator known in memory and only
    // logged.
    m_roster.setGroupCreator(groupId, mac);
    if (!m_dm.SaveGroupCreator(groupId, mac))
        qCWarning(lcGroups) << "the store did not keep the creator of group" << groupId;
    qCInfo(lcGroups) << "group" << groupId << "was created by" << mac;
}

void TGroups::learnCreator(const QString &groupId, const QString &mac)
{
    const TGroupEntry *g = m_roster.group(groupId);
    // A creator once recorded is never replaced here, and an empty key never becomes one.
    if (!g || !g->creator.isEmpty() || mac.isEmpty())
        return;
    // For example a key ending "3F" can only have created a group whose number ends "3F", as
    // NewGroupNumber builds it.
    if (!groupId.endsWith((QStringLiteral("00") + mac).right(2)))
        return;
    // The own key is matched against the own host name, another key against his roster card's
    // computer name; an unknown user yields no name and nothing is recorded.
    const TUserObject *u = mac == m_id.macKey ? nullptr : m_roster.user(mac);
    const QString computer = mac == m_id.macKey ? m_id.hostName : u ? u->card.UserPCName : QString();
    if (computer.trimmed().isEmpty() || computer.trimmed() != g->card.CreateComputer.trimmed())
        return;
    recordCreator(groupId, mac);
}

bool TGroups::isCreator(const QString &groupId, const QString &mac)
{
    // Asking may itself record mac as creator, so the first check after an invitation can succeed
    // without any earlier record.
    learnCreator(groupId, mac);
    const TGroupEntry *g = m_roster.group(groupId);
    return g && !g->creator.isEmpty() && g->creator == mac;
}

void TGroups::saveCard(const TGroupCard &card)
{
    // The store logs its reason; the group stays in memory either way.
    if (!m_dm.SaveGroup(card))
        qCWarning(lcGroups) << "the store did not keep group" << card.GroupID;
}

void TGroups::sendCard(quint16 type, const QString &targetIp, const QString &peerKey, const TGroupCard &card)
{
    m_sender.send(type, targetIp, peerKey, QString(), encodeGroupCard(card), QByteArray(), QByteArray(), card.GroupID);
}

void TGroups::broadcastCard(quint16 type, const TGroupCard &card)
{
    m_sender.broadcast(type, QString(), encodeGroupCard(card), QByteArray(), QByteArray(), card.GroupID);
}

QString TGroups::NewGroupNumber() const
{
    return qor::NewGroupNumber(m_id.macKey);
}

TGroups::CreateResult TGroups::CreateGroup(const NewGroup &g)
{
    if (g.GroupID.trimmed().isEmpty())
        return CreateResult::EmptyNumber;
    if (g.GroupName.trimmed().isEmpty())
        return CreateResult::EmptyName;
    // Passwords are compared untrimmed against their confirmations but stored trimmed below.
    if (!SecretEquals(g.ownPwd, g.ownPwdConfirm))
        return CreateResult::OwnerPasswordsDiffer;
    if (!SecretEquals(g.adminPwd, g.adminPwdConfirm))
        return CreateResult::AdminPasswordsDiffer;
    if (!g.members.contains(m_id.macKey))
        return CreateResult::OwnNotTicked;
    if (g.members.isEmpty())
        return CreateResult::NobodyTicked;
    TGroupCard card;
    card.GroupID = g.GroupID.trimmed();
    card.GroupName = g.GroupName.trimmed();
    card.GroupNote = g.GroupNote;
    card.GroupMemo = g.GroupMemo;
    card.CreateDate = TDateTime::now();
    card.CreateComputer = m_id.hostName;
    card.CreateName = m_roster.ownCard().UserName;
    card.GroupOwnPWD = g.ownPwd.trimmed();
    card.GroupAdminPWD = g.adminPwd.trimmed();
    // StoreGroupCard returns false for a group already live, so held keeps re-creating a live
    // group from being reported as Full.
    const bool held = liveGroup(card.GroupID);
    if (!StoreGroupCard(card) && !held)
        return CreateResult::Full;
    // Invitations skip unknown keys, the own key and any colleague sharing the local address.
    for (const QString &mac : g.members) {
        const TUserObject *u = m_roster.user(mac);
        if (!u || mac == m_id.macKey || u->card.UserIP == m_id.localIp)
            continue;
        sendCard(mtGroupInvite, u->card.UserIP, mac, card);
    }
    return CreateResult::Created;
}

bool TGroups::StoreGroupCard(const TGroupCard &card)
{
    // The own key is recorded as creator only for a group unknown before this call, not for a
    // dropped one being restored.
    const bool known = m_roster.group(card.GroupID) != nullptr;
    const bool stored = StoreGroupCard(m_id.macKey, card);
    if (stored && !known)
        recordCreator(card.GroupID, m_id.macKey);
    return stored;
}

bool TGroups::StoreGroupCard(const QString &from, const TGroupCard &card)
{
    const TGroupEntry *held = m_roster.group(card.GroupID);
    if (!held) {
        if (!m_roster.addGroup(card))
            return false; // the list is full
        saveCard(card);
        // The own key is skipped here because the one-argument overload records it itself.
        if (from != m_id.macKey)
            learnCreator(card.GroupID, from);
        return true;
    }
    const bool creator = isCreator(card.GroupID, from);
    if (!creator && !(card == held->card))
        qCInfo(lcGroups) << "details of group" << card.GroupID << "from" << from << "ignored: not its creator";
    if (held->dropped) {
        const TGroupCard taken = creator ? card : held->card;
        if (!m_roster.addGroup(taken))
            return false;
        saveCard(taken); // also clears the dropped mark
        return true;
    }
    if (!creator)
        return false;
    // The creator's card always replaces the one in memory but reaches the store only with a
    // strictly later EditDate; false is returned because the group was already live.
    const bool newer = card.EditDate > held->card.EditDate;
    m_roster.setGroupCard(card);
    if (newer)
        saveCard(card);
    return false;
}

bool TGroups::RemoveGroup(const QString &groupId)
{
    return m_roster.RemoveGroup(groupId);
}

bool TGroups::AcceptMemberCard(const QString &mac, const TGroupCard &card)
{
    if (!m_roster.user(mac) || !liveGroup(card.GroupID))
        return false;
    // The update takes effect only when mac is the creator and the card is newer; membership is
    // added either way.
    ApplyGroupUpdate(mac, card); // the creator's only
    m_roster.addMember(card.GroupID, mac);
    return true;
}

bool TGroups::ApplyGroupUpdate(const QString &from, const TGroupCard &card)
{
    const TGroupEntry *held = m_roster.group(card.GroupID);
    // An equal EditDate is rejected, so the same card received again changes nothing and is not
    // saved.
    if (!held || held->dropped || !(card.EditDate > held->card.EditDate))
        return false;
    if (!isCreator(card.GroupID, from)) {
        qCWarning(lcGroups) << "update of group" << card.GroupID << "from" << from << "ignored: not its creator";
        return false;
    }
    saveCard(card);
    m_roster.setGroupCard(card);
    return true;
}

bool TGroups::RemoveMember(const QString &mac, const QString &groupId)
{
    return m_roster.user(mac) && m_roster.removeMember(groupId, mac);
}

TGroups::EditResult TGroups::EditGroup(const TGroupCard &card, int level, const QString &ownConfirm,
                                       const QString &adminConfirm)
{
    const TGroupEntry *held = m_roster.group(card.GroupID);
    if (!held || held->dropped)
        return EditResult::UnknownGroup;
    // Level checks come before the creator check, so a member-level edit reports ReadOnly even for
    // the creator.
    if (level != glOwner && level != glAdmin)
        return EditResult::ReadOnly;
    if (!isCreator(card.GroupID, m_id.macKey))
        return EditResult::NotCreator;
    if (level == glOwner && !SecretEquals(card.GroupOwnPWD, ownConfirm))
        return EditResult::OwnerPasswordsDiffer;
    // The administrator confirmation is checked at both levels, since both replace that password.
    if (!SecretEquals(card.GroupAdminPWD, adminConfirm))
        return EditResult::AdminPasswordsDiffer;
    // Starting from the held card keeps the creation fields and, at level 1, the owner password.
    TGroupCard edited = held->card;
    edited.GroupName = card.GroupName;
    edited.GroupNote = card.GroupNote;
    edited.GroupMemo = card.GroupMemo;
    edited.GroupAdminPWD = card.GroupAdminPWD;
    if (level == glOwner)
        edited.GroupOwnPWD = card.GroupOwnPWD;
    edited.EditName = m_roster.ownCard().UserName;
    edited.EditDate = TDateTime::now();
    edited.EditComputer = m_id.hostName;
    // The own edit is broadcast first and then applied through ApplyGroupUpdate, which takes it as
    // the creator's card, already confirmed above.
    broadcastCard(mtGroupUpdate, edited);
    ApplyGroupUpdate(m_id.macKey, edited);
    return EditResult::Sent;
}

int TGroups::ChangeMembers(const QString &groupId, const QStringList &added, const QStringList &removed)
{
    const TGroupEntry *held = m_roster.group(groupId);
    if (!held || held->dropped)
        return 0;
    const TGroupCard card = held->card;
    const bool creator = isCreator(groupId, m_id.macKey);
    if (!removed.isEmpty() && !creator)
        qCInfo(lcGroups) << "removals from group" << groupId << "not sent: only its creator removes members";
    int sent = 0;
    for (const QString &mac : added) {
        const TUserObject *u = m_roster.user(mac);
        if (!u || mac == m_id.macKey)
            continue;
        // Each invitation carries the held card unchanged and counts toward the returned total.
        sendCard(mtGroupInvite, u->card.UserIP, mac, card);
        ++sent;
    }
    for (const QString &mac : removed) {
        const TUserObject *u = m_roster.user(mac);
        // Removals by a non-creator are skipped silently after the single log line above.
        if (!creator || !u || mac == m_id.macKey)
            continue;
        m_sender.send(mtGroupLeave, u->card.UserIP, mac, QString(), QByteArray(), QByteArray(), QByteArray(), groupId);
        ++sent;
    }
    return sent;
}

bool TGroups::Leave(const QString &groupId)
{
    if (!liveGroup(groupId))
        return false;
    // The leave goes to the own address, where the mtGroupLeave handler accepts the own key, drops
    // the group and broadcasts mtGroupLeft.
    m_sender.send(mtGroupLeave, m_id.localIp, m_id.macKey, QString(), QByteArray(), QByteArray(), QByteArray(),
                  groupId);
    return true;
}

bool TGroups::CheckPassword(const TGroupCard &card, int level, const QString &typed)
{
    return CheckGroupPassword(card, level, typed);
}

QString TGroups::groupListText() const
{
    QString text;
    // Each live group adds three quoted fields each followed by a comma, e.g. "G1","Team","X",
    // which ParseGroupList reads back by removing quotes and splitting on commas.
    for (const TGroupEntry &g : m_roster.groups()) {
        if (g.dropped)
            continue;
        for (const QString &field : {g.card.GroupID, g.card.GroupName, g.card.CreateName})
            text += QLatin1Char('"') + field + QStringLiteral("\",");
    }
    return text;
}

void TGroups::QueryNetworkGroups()
{
    // Rows are cleared and answers enabled before local groups are added with a count of one each
    // and the query is broadcast.
    m_network.begin();
    for (const TGroupEntry &g : m_roster.groups())
        if (!g.dropped)
            m_network.addLocal(g.card.GroupID, g.card.GroupName, g.card.CreateName);
    emit networkGroupsChanged();
    m_sender.broadcast(mtGroupListQuery, QString());
}

void TGroups::EndNetworkGroups()
{
    // Later answers are refused but the collected rows stay shown.
    m_network.end();
}

} // namespace qor
