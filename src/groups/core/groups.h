// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "groups/core/grouppasswords.h"
#include "groups/core/networkgroups.h"

#include <QObject>
#include <QStringList>

namespace qor {

class TDMOperate;
class TRoster;
class TPeerSender;
class TMessageRouter;
struct TIdentity;

// Chat groups: creating one, handing its card to colleagues, learning who
// else holds it, editing it, adding and removing members, leaving, and the
// list of groups on the network. The roster keeps the group list and its
// members and tells the windows about them (groupAdded, groupChanged,
// groupRemoved, memberAdded, memberUpdated, memberRemoved); this service
// decides what changes and stores it. The periodic member announcements run
// in the presence refresh cycle. Group passwords are never logged. Lives on
// the main thread.
//
// Anyone on the network can claim to join a group, and the passwords travel
// in every card, so neither proves anything: the details of a group change
// only by cards from its creator's key, and only the creator removes other
// members. What anyone else sends about them is logged and dropped.
class TGroups : public QObject {
    Q_OBJECT
public:
    // What the new-group window holds when OK is pressed.
    struct NewGroup {
        QString GroupID;
        QString GroupName;
        QString GroupNote; // "群公告"
        QString GroupMemo; // "群简介"
        QString ownPwd, ownPwdConfirm;
        QString adminPwd, adminPwdConfirm;
        // MAC keys of the ticked rows; the own key when the own row is ticked.
        QStringList members;
    };
    // The new-group checks, in the order they are made; Full when the group
    // list holds as many groups as it may.
    enum class CreateResult {
        Created,
        EmptyNumber,
        EmptyName,
        OwnerPasswordsDiffer,
        AdminPasswordsDiffer,
        OwnNotTicked,
        NobodyTicked,
        Full,
    };
    enum class EditResult { Sent, ReadOnly, UnknownGroup, NotCreator, OwnerPasswordsDiffer, AdminPasswordsDiffer };

    TGroups(TDMOperate &dm, TRoster &roster, TPeerSender &sender, const TIdentity &identity, QObject *parent = nullptr);

    // Invite (8), joined (9), member (10), update (11), leave (12), left (13),
    // list query (21) and list (22).
    void registerHandlers(TMessageRouter &router);

    // A number for a new group (the own MAC key's last two characters).
    QString NewGroupNumber() const;
    // Checks what the window holds, stores the group and invites every
    // ticked colleague at another address.
    CreateResult CreateGroup(const NewGroup &g);

    // A group card from an invitation by from: true when the group was new
    // or dropped and is live now. A new group records from as its creator
    // when he can be (see learnCreator); a dropped one comes back with the
    // card only from its creator, else with the details it held. A live
    // group takes the creator's card in memory and stores it when newer, and
    // ignores anyone else's.
    bool StoreGroupCard(const QString &from, const TGroupCard &card);
    // The local user's own new group (or a known one from him).
    bool StoreGroupCard(const TGroupCard &card);
    // Drops a live group; false otherwise.
    bool RemoveGroup(const QString &groupId);
    // A colleague holds a live group: he is a member, and when he is its
    // creator a newer card replaces the held one. False for an unknown user
    // or a group not live.
    bool AcceptMemberCard(const QString &mac, const TGroupCard &card);
    // A newer card from the creator replaces the held one of a live group;
    // true when it did.
    bool ApplyGroupUpdate(const QString &from, const TGroupCard &card);
    // Whether mac is the recorded creator of a held group (learning him first
    // when none is recorded yet).
    bool isCreator(const QString &groupId, const QString &mac);
    // A colleague left a live group; false when he was no member.
    bool RemoveMember(const QString &mac, const QString &groupId);

    // The details window's OK at a level (0 owner, 1 administrator, 2
    // member): the name, the announcement, the introduction and the
    // administrator password (at level 0 also the owner password) of card
    // replace the held ones, the edit fields are set, and the card is
    // broadcast and applied. Level 2 sends and stores nothing, nor does
    // anyone but the group's creator (NotCreator): nobody else would take it.
    EditResult EditGroup(const TGroupCard &card, int level, const QString &ownConfirm, const QString &adminConfirm);
    // The members window's OK (levels 0 and 1): invites to the added
    // colleagues, leaves to the removed ones (only the creator's count, so
    // nobody else sends them); the member list changes only when they
    // answer. The number of messages sent.
    int ChangeMembers(const QString &groupId, const QStringList &added, const QStringList &removed);
    // Leaving: mtGroupLeave to the own address. False for a group not live.
    bool Leave(const QString &groupId);
    // The password dialog's check.
    static bool CheckPassword(const TGroupCard &card, int level, const QString &typed);

    // The network group list: starts again with the local live groups and
    // asks every client; answers are counted until EndNetworkGroups.
    void QueryNetworkGroups();
    void EndNetworkGroups();
    TNetworkGroups &networkGroups() { return m_network; }
    const TNetworkGroups &networkGroups() const { return m_network; }

signals:
    void networkGroupsChanged();

private:
    bool invisible() const;
    bool liveGroup(const QString &groupId) const;
    // Records mac as the creator of a held group that has none yet, when he
    // can be: a group number ends in its creator's key, and the held card
    // names his computer.
    void learnCreator(const QString &groupId, const QString &mac);
    void recordCreator(const QString &groupId, const QString &mac);
    void saveCard(const TGroupCard &card);
    void sendCard(quint16 type, const QString &targetIp, const QString &peerKey, const TGroupCard &card);
    void broadcastCard(quint16 type, const TGroupCard &card);
    QString groupListText() const;

    TDMOperate &m_dm;
    TRoster &m_roster;
    TPeerSender &m_sender;
    const TIdentity &m_id;
    TNetworkGroups m_network;
};

} // namespace qor
