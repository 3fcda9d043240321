// SPDX-License-Identifier: GPL-3.0-or-later
// Groups between three whole sessions on loopback addresses: creating,
// joining, learning the members, leaving and coming back, edits in either
// order, removing members, the network list and the periodic announcements.
#include "loopbackhost.h"
#include "testsupport.h"

#include "groups/core/groups.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "transport/core/udpevents.h"
#include "transport/core/udpobject.h"

#include <QSet>
#include <functional>
#include <gtest/gtest.h>

using namespace qor;

namespace {

const QStringList kMacs{QStringLiteral("AAAA00000001"), QStringLiteral("BBBB00000002"), QStringLiteral("CCCC00000003")};
const QStringList kNames{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};

// 甲 on the data root's store, 乙 and 丙 on stores of their own. Broadcasts do
// not cross 127.0.x.y, so each session's broadcast address is a made-up one
// that its send function hands to all three engines (itself included, as a
// real broadcast comes back); a filter may drop a message on its way.
class GroupSessionsTest : public ::testing::Test {
protected:
    using Filter = std::function<bool(int from, int to, quint16 type)>; // true: dropped

    void SetUp() override
    {
        root = std::make_unique<test::TempDataRoot>();
        ASSERT_TRUE(test::openFreshStore(dm));
    }
    void TearDown() override
    {
        for (auto &h : hosts)
            h.client.reset();
        SysInfo = TQorSysInfo();
    }
    // Every test on addresses of its own (ctest runs them side by side).
    void meet(int subnet)
    {
        ASSERT_TRUE(test::meetOnLoopback(
            hosts, dm, subnet, 0, kMacs, kNames,
            {[this](int from, quint16 type) { sent[from].push_back(type); },
             [this](int from, int to, quint16 type) { return filter && filter(from, to, type); }}));
    }
    TGroups &groups(int i) { return hosts[i].client->groups(); }
    const TGroupEntry *group(int i, const QString &id) { return hosts[i].client->roster().group(id); }
    bool live(int i, const QString &id)
    {
        const TGroupEntry *g = group(i, id);
        return g && !g->dropped;
    }
    QSet<QString> members(int i, const QString &id)
    {
        const TGroupEntry *g = group(i, id);
        return g ? QSet<QString>(g->members.begin(), g->members.end()) : QSet<QString>();
    }
    QSet<QString> macs(std::initializer_list<int> who)
    {
        QSet<QString> s;
        for (int i : who)
            s.insert(kMacs[i]);
        return s;
    }
    // 甲 makes a group of the given hosts and waits until every one of them holds it.
    QString create(const QString &name, std::initializer_list<int> who)
    {
        TGroups::NewGroup g;
        g.GroupID = groups(0).NewGroupNumber();
        g.GroupName = name;
        g.ownPwd = g.ownPwdConfirm = QStringLiteral("owner");
        g.adminPwd = g.adminPwdConfirm = QStringLiteral("admin");
        for (int i : who)
            g.members << kMacs[i];
        EXPECT_EQ(groups(0).CreateGroup(g), TGroups::CreateResult::Created);
        EXPECT_TRUE(test::waitUntil([&] {
            for (int i : who)
                if (!live(i, g.GroupID))
                    return false;
            return true;
        }));
        return g.GroupID;
    }
    bool everyoneSees(const QString &id, std::initializer_list<int> who)
    {
        return test::waitUntil([&] {
            for (int i : who)
                if (members(i, id) != macs(who))
                    return false;
            return true;
        });
    }
    TGroupCard storedCard(TDMOperate &store, const QString &id, bool *dropped = nullptr)
    {
        QList<TStoredGroup> rows;
        EXPECT_TRUE(store.GetGroups(2, rows));
        for (const TStoredGroup &r : rows)
            if (r.card.GroupID == id) {
                if (dropped)
                    *dropped = r.dropped;
                return r.card;
            }
        return TGroupCard();
    }

    std::unique_ptr<test::TempDataRoot> root;
    TDMOperate dm;
    test::LoopbackHost hosts[3];
    std::vector<quint16> sent[3];
    Filter filter;
};

TEST_F(GroupSessionsTest, AGroupReachesEveryoneWithAllItsMembers)
{
    meet(121);
    const QString id = create(QStringLiteral("项目组"), {0, 1, 2});
    ASSERT_TRUE(everyoneSees(id, {0, 1, 2}));
    const TGroupCard card = group(0, id)->card;
    for (int i : {1, 2}) {
        EXPECT_EQ(group(i, id)->card, card);
        // The store keeps dates in whole seconds.
        const TGroupCard stored = storedCard(*hosts[i].dm, id);
        EXPECT_EQ(stored.GroupName, card.GroupName);
        EXPECT_EQ(stored.GroupOwnPWD, card.GroupOwnPWD);
        EXPECT_EQ(stored.GroupAdminPWD, card.GroupAdminPWD);
        EXPECT_EQ(stored.CreateName, card.CreateName);
    }
    EXPECT_EQ(card.CreateName, kNames[0]);
    EXPECT_EQ(card.GroupOwnPWD, QStringLiteral("owner"));
}

TEST_F(GroupSessionsTest, LeavingDropsTheGroupAndAnInvitationBringsItBack)
{
    meet(122);
    const QString id = create(QStringLiteral("项目组"), {0, 1, 2});
    ASSERT_TRUE(everyoneSees(id, {0, 1, 2}));
    ASSERT_TRUE(groups(1).Leave(id));
    ASSERT_TRUE(test::waitUntil([&] { return !live(1, id); }));
    ASSERT_TRUE(everyoneSees(id, {0, 2}));
    bool dropped = false;
    storedCard(*hosts[1].dm, id, &dropped);
    EXPECT_TRUE(dropped);

    // Edits while away do not reach the dropped group; the next invitation does.
    TGroupCard edit = group(0, id)->card;
    edit.GroupName = QStringLiteral("新名");
    ASSERT_EQ(groups(0).EditGroup(edit, glOwner, edit.GroupOwnPWD, edit.GroupAdminPWD), TGroups::EditResult::Sent);
    ASSERT_TRUE(test::waitUntil([&] { return group(2, id)->card.GroupName == QStringLiteral("新名"); }));
    EXPECT_EQ(group(1, id)->card.GroupName, QStringLiteral("项目组"));
    EXPECT_EQ(groups(0).ChangeMembers(id, {kMacs[1]}, {}), 1);
    ASSERT_TRUE(test::waitUntil([&] { return live(1, id); }));
    EXPECT_EQ(group(1, id)->card, group(0, id)->card);
    EXPECT_EQ(storedCard(*hosts[1].dm, id, &dropped).GroupName, QStringLiteral("新名"));
    EXPECT_FALSE(dropped);
    EXPECT_TRUE(everyoneSees(id, {0, 1, 2}));
}

TEST_F(GroupSessionsTest, AnOlderUpdateNeverOverwritesANewerEdit)
{
    meet(123);
    const QString id = create(QStringLiteral("项目组"), {0, 1, 2});
    ASSERT_TRUE(everyoneSees(id, {0, 1, 2}));
    // Two edits of 甲's, the older one arriving after the newer, and before it.
    for (bool olderFirst : {false, true}) {
        SCOPED_TRACE(olderFirst);
        const QString newName = olderFirst ? QStringLiteral("新二") : QStringLiteral("新一");
        TGroupCard older = group(0, id)->card;
        older.GroupName = QStringLiteral("旧");
        older.EditDate = TDateTime(group(0, id)->card.EditDate.value + (olderFirst ? 1.0 : 0.5));
        TGroupCard newer = group(0, id)->card;
        newer.GroupName = newName;
        newer.EditDate = TDateTime(older.EditDate.value + 0.25);
        // An edit of one's own: held first, then broadcast (one's own comes back ignored).
        const auto send = [&](const TGroupCard &c) {
            groups(0).ApplyGroupUpdate(kMacs[0], c);
            hosts[0].client->sender().broadcast(mtGroupUpdate, QString(), encodeGroupCard(c), QByteArray(),
                                                QByteArray(), id);
        };
        if (olderFirst) {
            send(older);
            send(newer);
        } else {
            send(newer);
            send(older);
        }
        ASSERT_TRUE(test::waitUntil([&] {
            for (int i : {0, 1, 2})
                if (group(i, id)->card.GroupName != newName)
                    return false;
            return true;
        }));
        // A marker after both: once it is in, the two updates are too.
        TGroupCard marker = group(0, id)->card;
        marker.EditDate = TDateTime(newer.EditDate.value + 0.01);
        marker.GroupMemo = QStringLiteral("marker %1").arg(int(olderFirst));
        send(marker);
        for (int i : {1, 2})
            ASSERT_TRUE(test::waitUntil([&] { return group(i, id)->card.GroupMemo == marker.GroupMemo; }));
        for (int i : {0, 1, 2})
            EXPECT_EQ(group(i, id)->card.GroupName, newName);
        EXPECT_EQ(storedCard(*hosts[1].dm, id).GroupName, newName);
    }
}

TEST_F(GroupSessionsTest, MembersAreRemovedByTheCreatorOnly)
{
    meet(124);
    const QString id = create(QStringLiteral("二人组"), {0, 1});
    ASSERT_TRUE(everyoneSees(id, {0, 1}));
    // 丙 knows both but is no member: its leave for 乙 is ignored.
    hosts[2].client->sender().send(mtGroupLeave, hosts[1].ip, kMacs[1], QString(), QByteArray(), QByteArray(),
                                   QByteArray(), id);
    // 乙 answers a list query after it, so once 丙 counts both holders the leave was handled.
    groups(2).QueryNetworkGroups();
    ASSERT_TRUE(test::waitUntil([&] {
        const TNetworkGroups &list = groups(2).networkGroups();
        return list.rowCount() == 1 && list.rows().first().count == 2;
    }));
    EXPECT_TRUE(live(1, id));
    // The creator 甲 removes 乙: 乙 drops it, 甲 sees him leave.
    EXPECT_EQ(groups(0).ChangeMembers(id, {}, {kMacs[1]}), 1);
    ASSERT_TRUE(test::waitUntil([&] { return !live(1, id); }));
    EXPECT_TRUE(everyoneSees(id, {0}));
}

// A card from anyone but the creator (乙 a member, 丙 a colleague outside the
// group) names the group anew and replaces its passwords, with a later edit
// date and by every kind of message that carries a card; none of it is taken.
// The creator's own edit still reaches everyone.
TEST_F(GroupSessionsTest, OnlyTheCreatorChangesTheDetails)
{
    meet(128);
    const QString id = create(QStringLiteral("项目组"), {0, 1});
    ASSERT_TRUE(everyoneSees(id, {0, 1}));
    const TGroupCard before = group(0, id)->card;
    struct Case {
        const char *what;
        int from;
        quint16 type;
    };
    const std::vector<Case> cases{
        {"stranger's update", 2, mtGroupUpdate},       {"stranger's join", 2, mtGroupJoined},
        {"stranger's announcement", 2, mtGroupMember}, {"stranger's invitation", 2, mtGroupInvite},
        {"member's update", 1, mtGroupUpdate},         {"member's announcement", 1, mtGroupMember},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TGroupCard forged = before;
        forged.GroupName = QStringLiteral("夺走%1").arg(++n);
        forged.GroupOwnPWD = QStringLiteral("stolen%1").arg(n);
        forged.GroupAdminPWD = QStringLiteral("stolen%1").arg(n);
        forged.EditDate = TDateTime(TDateTime::now().value + n);
        TPeerSender &out = hosts[c.from].client->sender();
        if (c.type == mtGroupInvite) {
            for (int to : {0, 1})
                out.send(c.type, hosts[to].ip, kMacs[to], QString(), encodeGroupCard(forged), QByteArray(),
                         QByteArray(), id);
        } else {
            out.broadcast(c.type, QString(), encodeGroupCard(forged), QByteArray(), QByteArray(), id);
        }
        // Both holders answer a list query after handling the card.
        groups(c.from).QueryNetworkGroups();
        ASSERT_TRUE(test::waitUntil([&] {
            for (const TNetworkGroups::Row &r : groups(c.from).networkGroups().rows())
                if (r.id == id)
                    return r.count == 2;
            return false;
        }));
        groups(c.from).EndNetworkGroups();
        for (int i : {0, 1}) {
            SCOPED_TRACE(i);
            for (const TGroupCard &held : {group(i, id)->card, storedCard(*hosts[i].dm, id)}) {
                EXPECT_EQ(held.GroupName, before.GroupName);
                EXPECT_EQ(held.GroupOwnPWD, before.GroupOwnPWD);
                EXPECT_EQ(held.GroupAdminPWD, before.GroupAdminPWD);
            }
        }
    }
    EXPECT_FALSE(live(2, id));

    TGroupCard edit = group(0, id)->card;
    edit.GroupName = QStringLiteral("新名");
    edit.GroupOwnPWD = QStringLiteral("owner2");
    ASSERT_EQ(groups(0).EditGroup(edit, glOwner, edit.GroupOwnPWD, edit.GroupAdminPWD), TGroups::EditResult::Sent);
    ASSERT_TRUE(test::waitUntil([&] { return group(1, id)->card == group(0, id)->card; }));
    const TGroupCard stored = storedCard(*hosts[1].dm, id);
    EXPECT_EQ(stored.GroupName, QStringLiteral("新名"));
    EXPECT_EQ(stored.GroupOwnPWD, QStringLiteral("owner2"));
}

// Joining is self-declared, so leaving cannot be: a colleague who joins and
// then sends a leave, and a member's leave to another member, drop nothing.
// A member who leaves goes from the others' member lists and nothing more.
TEST_F(GroupSessionsTest, OnlyTheCreatorRemovesAMember)
{
    meet(129);
    const QString id = create(QStringLiteral("二人组"), {0, 1});
    ASSERT_TRUE(everyoneSees(id, {0, 1}));
    const TGroupCard card = group(0, id)->card;
    hosts[2].client->sender().broadcast(mtGroupJoined, QString(), encodeGroupCard(card), QByteArray(), QByteArray(),
                                        id);
    ASSERT_TRUE(test::waitUntil([&] {
        return members(0, id) == macs({0, 1, 2}) && members(1, id) == macs({0, 1, 2});
    }));
    const auto leave = [&](int from, int to) {
        hosts[from].client->sender().send(mtGroupLeave, hosts[to].ip, kMacs[to], QString(), QByteArray(), QByteArray(),
                                          QByteArray(), id);
    };
    leave(2, 0);
    leave(2, 1);
    leave(1, 0);
    // List answers come after the leaves: 乙 hears 甲, 丙 hears both.
    for (int from : {1, 2}) {
        groups(from).QueryNetworkGroups();
        ASSERT_TRUE(test::waitUntil([&] {
            for (const TNetworkGroups::Row &r : groups(from).networkGroups().rows())
                if (r.id == id)
                    return r.count == 2;
            return false;
        })) << from;
        groups(from).EndNetworkGroups();
    }
    EXPECT_TRUE(live(0, id));
    EXPECT_TRUE(live(1, id));
    EXPECT_EQ(members(0, id), macs({0, 1, 2}));

    ASSERT_TRUE(groups(1).Leave(id));
    ASSERT_TRUE(test::waitUntil([&] { return !live(1, id) && members(0, id) == macs({0, 2}); }));
    EXPECT_TRUE(live(0, id));
    bool dropped = true;
    EXPECT_EQ(storedCard(*hosts[0].dm, id, &dropped).GroupName, card.GroupName);
    EXPECT_FALSE(dropped);
}

TEST_F(GroupSessionsTest, TheNetworkListCountsEveryClientHoldingAGroup)
{
    meet(125);
    const QString shared = create(QStringLiteral("三人组"), {0, 1, 2});
    const QString mine = create(QStringLiteral("独自"), {0});
    TGroups::NewGroup g;
    g.GroupID = groups(1).NewGroupNumber();
    g.GroupName = QStringLiteral("乙组");
    g.members = {kMacs[1]};
    ASSERT_EQ(groups(1).CreateGroup(g), TGroups::CreateResult::Created);
    ASSERT_TRUE(everyoneSees(shared, {0, 1, 2}));

    groups(0).QueryNetworkGroups();
    const TNetworkGroups &list = groups(0).networkGroups();
    const auto count = [&](const QString &id) {
        for (const TNetworkGroups::Row &r : list.rows())
            if (r.id == id)
                return r.count;
        return 0;
    };
    ASSERT_TRUE(test::waitUntil([&] { return count(shared) == 3 && count(g.GroupID) == 1; }));
    EXPECT_EQ(count(mine), 1);
    EXPECT_EQ(list.rowCount(), 3);
    const TNetworkGroups::Row &other = list.rows().at(2);
    EXPECT_EQ(other.name, QStringLiteral("乙组"));
    EXPECT_EQ(other.creator, kNames[1]);
}

TEST_F(GroupSessionsTest, AMemberLevelEditSendsAndStoresNothing)
{
    meet(126);
    const QString id = create(QStringLiteral("项目组"), {0, 1});
    const TGroupCard before = group(1, id)->card;
    sent[1].clear();
    TGroupCard edit = before;
    edit.GroupName = QStringLiteral("改不了");
    EXPECT_EQ(groups(1).EditGroup(edit, glMember, QString(), QString()), TGroups::EditResult::ReadOnly);
    EXPECT_TRUE(sent[1].empty());
    EXPECT_EQ(group(1, id)->card, before);
    EXPECT_EQ(storedCard(*hosts[1].dm, id).GroupName, before.GroupName);
}

TEST_F(GroupSessionsTest, AnnouncementsLetMembersWhoMissedTheJoinFindEachOther)
{
    meet(127);
    // 乙 and 丙 hear nothing of each other's joining (nor presence with group numbers).
    const auto apart = [](int from, int to) { return (from == 1 && to == 2) || (from == 2 && to == 1); };
    filter = [apart](int from, int to, quint16 type) {
        return apart(from, to) && (type == mtGroupJoined || type == mtGroupMember || type == mtUserInfo);
    };
    const QString id = create(QStringLiteral("项目组"), {0, 1, 2});
    ASSERT_TRUE(test::waitUntil([&] {
        return members(0, id) == macs({0, 1, 2}) && members(1, id) == macs({0, 1}) && members(2, id) == macs({0, 2});
    }));
    // The cycle (own card, then each group) runs fast now; presence cards
    // still carry no group numbers between them, only the announcements count.
    filter = [apart](int from, int to, quint16 type) { return apart(from, to) && type == mtUserInfo; };
    TPresence::Timings fast;
    fast.refreshIntervalMs = 200;
    fast.groupRefreshSpacingMs = 50;
    for (int i : {1, 2})
        hosts[i].client->presence().setTimings(fast);
    EXPECT_TRUE(everyoneSees(id, {0, 1, 2}));
    EXPECT_GT(std::count(sent[1].begin(), sent[1].end(), quint16(mtGroupMember)), 0);
}

} // namespace
