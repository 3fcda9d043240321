// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "peers/core/identity.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <optional>

namespace qor {

class TDMOperate;
class TPeerSender;

// A user the client has seen, with its run-time state.
struct TUserObject {
    TUserCard card;
    bool online = false;
    int headIndex = -1; // -1 not yet determined; see THeads
    int listIndex = 0;  // position in the user list
    // Where the last card came from (the datagram's source, not the card's
    // UserIP); pictures are fetched only from there. Empty: not fetched.
    QString cardSource;
    // Heard this run from his own address on the LAN: a colleague here, whose
    // card only he replaces (neither a relay from another client nor the
    // rendezvous server may redirect him elsewhere).
    bool onLan = false;
    QString PendingOffers;
    QString ReceivedFiles;
};

// A chat group known to the client.
struct TGroupEntry {
    TGroupCard card;
    bool dropped = false; // left or removed; mirrored by DelFlag
    QStringList members;  // MAC keys shown as members, the own key first
    // MAC key of the creator as first learned here, the only key whose cards
    // change the details and whose leave drops the group; empty while unknown.
    QString creator;
};

struct TRecentContact {
    QString key; // MAC key or GroupID
    QString name;
    bool isGroup = false;
};

// What the roster asks of the service that keeps head pictures while a card
// is applied (implemented by THeads).
class THeadKeeper {
public:
    virtual ~THeadKeeper() = default;
    struct Change {
        bool changed = false;      // the card's head or photo differs from the held one's
        bool headChanged = false;  // the head index must be found again
        bool photoToFetch = false; // the photo is not here (again)
    };
    // Compares the pictures of a held and an arriving card; files made
    // obsolete are removed.
    virtual Change picturesChanged(const TUserCard &held, const TUserCard &card) = 0;
    // The head index of a user (queueing downloads of missing pictures).
    virtual int determineHead(const TUserObject &user) = 0;
};

// Users, groups and memberships, the online count, recent contacts and
// blinking heads: who is there and where they are filed. Lives on the main thread.
class TRoster : public QObject {
    Q_OBJECT
public:
    static constexpr int kStatusOnline = 1;
    static constexpr int kStatusInvisible = 5;
    static constexpr int kRecentMax = 20;
    // Colleagues (the own user not counted) the roster holds and the store
    // keeps: far above any office, low enough that spoofed cards with made-up
    // keys cannot grow memory, the store and every start-up without end.
    static constexpr int kUserCap = 20000;
    // Groups held, dropped ones included (they are never forgotten): cards
    // come from colleagues, so the list and the store have a ceiling too.
    static constexpr int kGroupCap = 2000;

    TRoster(TDMOperate &dm, const TIdentity &identity, TPeerSender &sender, QObject *parent = nullptr);
    ~TRoster() override;

    void setHeadKeeper(THeadKeeper *keeper) { m_heads = keeper; }
    void setBlinkInterval(int ms) { m_blinkTimer.setInterval(ms); }
    // Beyond the cap a card with a new key is dropped (neither held nor
    // stored); known users keep being updated.
    void setUserCap(int cap) { m_userCap = cap; }
    int userCap() const { return m_userCap; }

    // Users and held groups from the store; the own user is made when missing.
    void LoadRoster();
    // Recent contacts from the store, newest first.
    void LoadRecentContacts();

    // A peer's card: true when the user came online by it. A card with the
    // own or an empty key is ignored (see isForeignCard), and so is one about
    // a colleague on the LAN that does not come from his own address.
    // sourceIp is the address the card came from (empty: not from the LAN).
    bool ApplyUserCard(const TUserCard &card, const QString &sourceIp = QString());
    bool isForeignCard(const TUserCard &card) const;
    bool MarkOffline(const QString &mac);
    bool ApplyMemberships(const QString &mac, const QString &groupsText);
    bool AcceptSender(const QString &mac, const QString &sourceIp);
    // Where a user reached through the rendezvous server was last heard from
    // (UserP2PIP, UserP2PPort); the rest of the card and the online state stay.
    void setPublicAddress(const QString &mac, const QString &ip, int port);
    void AddRecentContact(const QString &key, const QString &name, bool isGroup, bool atLoad);
    // Drops a held group (left or removed); true when it was held and not dropped.
    bool RemoveGroup(const QString &groupId);

    // The group list as the groups service changes it (the service decides
    // and stores; the roster keeps the list and tells the windows).
    // A group not held, or a dropped one, becomes live with the card and the
    // own user as its one member; false when it is live already or the list is full.
    bool addGroup(const TGroupCard &card);
    // Replaces the card of a held group.
    void setGroupCard(const TGroupCard &card);
    void setGroupCreator(const QString &groupId, const QString &mac);
    // Adds a user to a live group's members or refreshes him there; false
    // when the group is not live.
    bool addMember(const QString &groupId, const QString &mac);
    // False when the group is not live or the user not a member.
    bool removeMember(const QString &groupId, const QString &mac);
    bool isMember(const QString &groupId, const QString &mac) const;

    // The most recently added user whose card holds that address.
    std::optional<TUserCard> FindUserByIP(const QString &ip) const;
    std::optional<TUserCard> GetUserCard(const QString &mac) const;
    const QList<TUserObject> &users() const { return m_users; }
    const TUserObject *user(const QString &mac) const;
    const TUserObject *userAt(int listIndex) const;
    const QList<TGroupEntry> &groups() const { return m_groups; }
    const TGroupEntry *group(const QString &groupId) const;
    int onlineCount() const { return m_onlineCount; }
    const QList<TRecentContact> &recentContacts() const { return m_recent; }
    // "GroupID1,GroupID2," of every held group not dropped.
    QString ownGroupsText() const;

    // The own card, its remark, and changes to them (by the own-card service).
    const TUserCard &ownCard() const;
    bool hasOwnCard() const { return m_ownIndex >= 0; }
    QString remark() const { return m_remark; }
    void setOwnRemark(const QString &remark) { m_remark = remark; } // stored with the next card
    void setOwnCard(const TUserCard &card);                         // and stores it
    void setOwnStatus(int status);                                  // not stored
    int ownStatus() const { return ownCard().status; }
    // The own card with the identity's key, address and computer name.
    const TUserCard &syncOwnIdentity();
    void setHeadIndex(int listIndex, int headIndex);
    // The offers and received files of a user's conversation (by the file-offers service).
    void setFileLists(const QString &mac, const QString &pendingOffers, const QString &receivedFiles);

    // A refresh: everyone else goes offline until they answer; counts are not
    // announced until it ends.
    void beginRefresh();
    void endRefresh();
    bool refreshing() const { return m_refreshing; }

    // Department folder a user is filed under: trimmed UserGroup or "未分组".
    static QString departmentOf(const TUserCard &card);
    // Users online per department (the own user is in its own folder).
    QMap<QString, int> departmentCounts() const;
    // Node text: UserName + "[离开]"… for status 2..5, else "(" + UserPCName + ")".
    static QString nodeText(const TUserCard &card);

    // Blinking heads
    void startBlink(const QString &mac);
    void stopBlink(const QString &mac);
    bool isBlinking(const QString &mac) const { return m_blink.contains(mac); }
    QStringList blinkingUsers() const { return m_blink.keys(); }
    bool blinkVisible() const { return m_blinkVisible; }

    // Writes the peer cards still waiting for the end of this event-loop turn
    // (the session calls it before the store closes).
    void flushStoredCards();

signals:
    void userOnline(const QString &mac);
    // Card changed while online; oldDepartment differs when the user moved.
    void userChanged(const QString &mac, const QString &oldDepartment);
    void userOffline(const QString &mac, const QString &department);
    void memberAdded(const QString &groupId, const QString &mac);
    void memberUpdated(const QString &groupId, const QString &mac);
    void memberRemoved(const QString &groupId, const QString &mac);
    void groupAdded(const QString &groupId);
    void groupRemoved(const QString &groupId);
    // A held group's card was replaced (name, details or passwords).
    void groupChanged(const QString &groupId);
    void onlineCountChanged(int count);
    void recentContactsChanged();
    void blinkPhase(bool visible);
    void blinkStopped(const QString &mac);

private:
    TUserObject *userEntry(const QString &mac);
    TGroupEntry *groupEntry(const QString &groupId);
    TUserObject &addUser(const TUserCard &card, bool online);
    int peerCount() const { return int(m_users.size()) - (m_ownIndex >= 0 ? 1 : 0); }
    bool applyCard(const TUserCard &card, const QString &sourceIp, bool onLan);
    void setCard(TUserObject &u, const TUserCard &card);
    void indexAddress(int listIndex, const QString &ip, bool add);
    void countOnline(const TUserObject &u, int delta);
    void storeCard(const TUserCard &card);
    void determineHead(TUserObject &u);
    void setOnlineCount(int n);
    void removeMemberEverywhere(const QString &mac);
    void loadGroups();
    void saveUser(const TUserCard &card, const QString &remark, bool isSelf);

    TDMOperate &m_dm;
    const TIdentity &m_id;
    TPeerSender &m_sender;
    THeadKeeper *m_heads = nullptr;
    QString m_remark;
    QList<TUserObject> m_users;
    QHash<QString, int> m_userIndex;
    int m_userCap = kUserCap;
    bool m_capReported = false;
    // UserIP -> list indexes holding it, ascending; the last is the newest.
    QHash<QString, QList<int>> m_addressIndex;
    // Department -> colleagues online in it (the own user not counted).
    QHash<QString, int> m_departmentOnline;
    // Peer cards waiting for the end of this event-loop turn, in arrival
    // order, and where each key is in that list.
    QList<TUserCard> m_cardsToStore;
    QHash<QString, int> m_cardsToStoreAt;
    bool m_storeTurnPending = false;
    QList<TGroupEntry> m_groups;
    QHash<QString, int> m_groupIndex;
    int m_ownIndex = -1;
    int m_onlineCount = 0;
    bool m_refreshing = false;
    QList<TRecentContact> m_recent;
    QHash<QString, qint64> m_blink;
    bool m_blinkVisible = true;
    QTimer m_blinkTimer;
};

} // namespace qor
