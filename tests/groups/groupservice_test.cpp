// SPDX-License-Identifier: GPL-3.0-or-later
// The groups service of one session, driven with real message bytes and a
// recording of what it sends.
#include "testsupport.h"

#include "groups/core/groups.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "transport/core/udpevents.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// Drives the groups service of one TQorClient on a fresh store. SetUp gives the client an identity
// with key kSelf, records each outgoing message as a Sent entry built from its decoded header, and
// adds colleagues B and C to the roster. Tests build incoming traffic with message() and pass it
// through client->router().Dispatch. They then check the card and members the roster holds, the
// store's copy through storedCard, and what was sent. The rules covered are the order of creation
// checks, which levels and which sender may change a card, who may order a leave, and that
// passwords stay out of the log.
const QString kSelf = QStringLiteral("AAAA00000001");
const QString kB = QStringLiteral("BBBB00000002");
const QString kC = QStringLiteral("CCCC00000003");
// Both passwords are searched for in captured log lines, so they are strings no ordinary log text
// would hold by chance.
const QString kOwnerSecret = QStringLiteral("Own#7Qx");
const QString kAdminSecret = QStringLiteral("Adm#5Zy");

// One captured outgoing message. type and header come from the decoded header bytes, target is
// where it was addressed, peerKey is the colleague's key, and groupCard holds the encoded card as
// it was passed in.
struct Sent {
    quint16 type;
    QString target, peerKey, text;
    QByteArray groupCard;
    TMsgHeader header;
};

class GroupServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<test::TempDataRoot>();
        ASSERT_TRUE(test::openFreshStore(dm));
        client = std::make_unique<TQorClient>(dm);
        // The computer name given here reappears as a card's CreateComputer, and the address as
        // the target of the own leave.
        client->setIdentity({QStringLiteral("mypc"), QStringLiteral("10.0.0.1"), kSelf, QString()});
        // The send function stands in for the network and records each message. It dereferences
        // the decoded header, so every message the service sends must carry a header that decodes.
        client->sender().setSendFunction([this](const QString &target, const QString &peerKey, const QString &text,
                                                const QByteArray &group, const QByteArray &, const QByteArray &,
                                                const QByteArray &header, qint32) {
            const TMsgHeader h = *decodeMsgHeader(header);
            sent.push_back({h.type, target, peerKey, text, group, h});
        });
        client->loadRoster();
        for (const auto &[mac, ip] : {std::pair{kB, QStringLiteral("10.0.0.2")}, {kC, QStringLiteral("10.0.0.3")}})
            addColleague(mac, ip);
    }
    void TearDown() override
    {
        client.reset();
        // SysInfo is global; resetting it keeps one test's settings out of the next.
        SysInfo = TQorSysInfo();
    }
    TGroups &groups() { return client->groups(); }
    static TUdpMessage message(quint16 type, const QString &from, const QString &ip, const TGroupCard *card = nullptr,
                               const QString &extra = QString())
    {
        TUdpMessage m;
        m.kind = 201;
        m.sourceIp = ip;
        // The extra key carries the group id in these tests, as the checks on header.extraKey
        // show.
        m.header = encodeMsgHeader(buildMsgHeader(type, QStringLiteral("n"), from, extra));
        m.userCard = QByteArray(kUserCardSize, 0);
        m.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
        // Without a card, the card area is filled with kGroupCardSize zero bytes, so the message
        // keeps its full shape.
        m.groupCard = card ? encodeGroupCard(*card) : QByteArray(kGroupCardSize, 0);
        return m;
    }
    int countSent(quint16 type) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [&](const Sent &s) { return s.type == type; }));
    }
    TGroups::NewGroup newGroup(const QStringList &members) const
    {
        TGroups::NewGroup g;
        g.GroupID = QStringLiteral("12345626030709050401");
        // The name has spaces on both sides; creation stores it trimmed.
        g.GroupName = QStringLiteral(" 项目组 ");
        g.GroupNote = QStringLiteral("公告");
        g.GroupMemo = QStringLiteral("简介");
        g.ownPwd = g.ownPwdConfirm = kOwnerSecret;
        g.adminPwd = g.adminPwdConfirm = kAdminSecret;
        g.members = members;
        return g;
    }
    // This dereferences the roster entry, so it may only be called for a group the roster holds.
    TGroupCard held(const QString &id) const { return client->roster().group(id)->card; }
    // A colleague's group: the number ends in his key, the card names his computer.
    static TGroupCard cardOf(const QString &creator, const QString &computer)
    {
        TGroupCard card;
        // The number ends in the creator key's last two characters, as MakeGroupNumber builds it;
        // kB gives a number ending in 02.
        card.GroupID = QStringLiteral("123456260307090504") + creator.right(2);
        card.GroupName = QStringLiteral("乙组");
        // CreateComputer matches addColleague's computer name for that key: kB with B-pc.
        card.CreateComputer = computer;
        card.CreateName = creator.left(1);
        card.GroupOwnPWD = kOwnerSecret;
        card.GroupAdminPWD = kAdminSecret;
        return card;
    }
    void addColleague(const QString &mac, const QString &ip)
    {
        TUserCard c;
        c.UserMac = mac;
        c.UserName = mac.left(1);
        c.UserIP = ip;
        c.UserPCName = mac.left(1) + QStringLiteral("-pc");
        c.UserHead = QStringLiteral("3");
        c.status = 1;
        // The card is applied with its own address, so later messages from that key and address
        // find the colleague in the roster.
        client->roster().ApplyUserCard(c, ip);
    }
    // The groups category's lines while run runs.
    static QStringList captureGroupsLog(const std::function<void()> &run)
    {
        // The handler is a captureless lambda turned into a plain function pointer, so the list it
        // appends to has to be static.
        static QStringList lines;
        lines.clear();
        // Only info lines of qor.groups are enabled; the empty rules afterwards return logging to
        // its defaults.
        QLoggingCategory::setFilterRules(QStringLiteral("qor.groups.info=true"));
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { lines << text; });
        run();
        // The previous handler is restored before returning, so later output does not land in
        // lines.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        return lines;
    }
    TGroupCard storedCard(const QString &id)
    {
        QList<TStoredGroup> rows;
        EXPECT_TRUE(dm.GetGroups(2, rows));
        for (const TStoredGroup &r : rows)
            if (r.card.GroupID == id)
                return r.card;
        // If no stored row has that id, a default card comes back, so a missing row shows up as an
        // empty name in the checks.
        return TGroupCard();
    }

    std::unique_ptr<test::TempDataRoot> root;
    TDMOperate dm;
    std::unique_ptr<TQorClient> client;
    std::vector<Sent> sent;
};

TEST_F(GroupServiceTest, NewGroupChecksComeInOrder)
{
    using R = TGroups::CreateResult;
    struct Case {
        const char *what;
        std::function<void(TGroups::NewGroup &)> change;
        R result;
    };
    // Each case breaks one field and also one that is checked later, so the result shows which
    // check runs first: the number, then the name, then the owner passwords, then the admin
    // passwords, then whether the own key is among the members.
    const std::vector<Case> cases{
        {"empty number",
         [](auto &g) {
             g.GroupID = QStringLiteral("  ");
             g.GroupName.clear();
         },
         R::EmptyNumber},
        {"name of spaces",
         [](auto &g) {
             g.GroupName = QStringLiteral("   ");
             g.ownPwdConfirm.clear();
         },
         R::EmptyName},
        {"owner passwords",
         [](auto &g) {
             g.ownPwdConfirm += QLatin1Char('x');
             g.adminPwd.clear();
         },
         R::OwnerPasswordsDiffer},
        {"admin passwords",
         [](auto &g) {
             g.adminPwdConfirm.clear();
             g.members = {kB};
         },
         R::AdminPasswordsDiffer},
        {"own row cleared",
         [](auto &g) {
             g.members = {kB, kC};
         },
         R::OwnNotTicked},
        {"nobody ticked", [](auto &g) { g.members.clear(); }, R::OwnNotTicked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TGroups::NewGroup g = newGroup({kSelf, kB});
        c.change(g);
        EXPECT_EQ(groups().CreateGroup(g), c.result);
    }
    // A refused creation stores no group and sends nothing.
    EXPECT_TRUE(client->roster().groups().isEmpty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(GroupServiceTest, CreatingStoresTheGroupAndInvitesTheOthers)
{
    QSignalSpy added(&client->roster(), &TRoster::groupAdded);
    // The own key sits in the middle of the list; being ticked depends only on its presence.
    const TGroups::NewGroup g = newGroup({kB, kSelf, kC});
    ASSERT_EQ(groups().CreateGroup(g), TGroups::CreateResult::Created);
    ASSERT_EQ(added.size(), 1);
    const TGroupCard card = held(g.GroupID);
    EXPECT_EQ(card.GroupName, QStringLiteral("项目组"));
    EXPECT_EQ(card.GroupNote, QStringLiteral("公告"));
    EXPECT_EQ(card.GroupMemo, QStringLiteral("简介"));
    EXPECT_EQ(card.CreateComputer, QStringLiteral("mypc"));
    EXPECT_EQ(card.CreateName, client->roster().ownCard().UserName);
    EXPECT_EQ(card.GroupOwnPWD, kOwnerSecret);
    EXPECT_TRUE(card.EditName.isEmpty());
    EXPECT_TRUE(card.EditDate.isZero());
    // Right after creation only the creator is a member; the others are invited, not added.
    EXPECT_EQ(client->roster().group(g.GroupID)->members, QStringList{kSelf});
    EXPECT_EQ(storedCard(g.GroupID).GroupName, QStringLiteral("项目组"));
    // One invitation goes to each other member, in the order listed: B by its address, C carrying
    // its key.
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i].type, mtGroupInvite);
        EXPECT_EQ(sent[i].header.extraKey, g.GroupID);
        // The card travels whole, passwords included: peers must read it.
        EXPECT_EQ(decodeGroupCard(sent[i].groupCard), card);
    }
    EXPECT_EQ(sent[0].target, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(sent[1].peerKey, kC);
}

TEST_F(GroupServiceTest, AGroupOfOneselfSendsNoInvitation)
{
    TUserCard here; // a colleague at the own address is not invited either
    here.UserMac = QStringLiteral("DDDD00000004");
    here.UserIP = QStringLiteral("10.0.0.1");
    here.UserName = QStringLiteral("丁");
    here.UserPCName = QStringLiteral("d-pc");
    here.UserHead = QStringLiteral("3");
    client->roster().ApplyUserCard(here, here.UserIP);
    // The second call reuses the same number, so it reports Created while the roster still holds
    // one group.
    EXPECT_EQ(groups().CreateGroup(newGroup({kSelf})), TGroups::CreateResult::Created);
    EXPECT_EQ(groups().CreateGroup(newGroup({kSelf, here.UserMac})), TGroups::CreateResult::Created);
    EXPECT_EQ(client->roster().groups().size(), 1);
    // Neither the own key nor a colleague at the own address gets an invitation.
    EXPECT_TRUE(sent.empty());
}

TEST_F(GroupServiceTest, EditingFollowsTheLevel)
{
    const TGroups::NewGroup g = newGroup({kSelf});
    ASSERT_EQ(groups().CreateGroup(g), TGroups::CreateResult::Created);
    const TGroupCard before = held(g.GroupID);
    TGroupCard edit = before;
    edit.GroupName = QStringLiteral("新名");
    edit.GroupOwnPWD = QStringLiteral("o2");
    edit.GroupAdminPWD = QStringLiteral("a2");
    using R = TGroups::EditResult;
    // A member or a cancelled level cannot edit at all, whatever passwords are typed.
    EXPECT_EQ(groups().EditGroup(edit, glMember, QStringLiteral("o2"), QStringLiteral("a2")), R::ReadOnly);
    EXPECT_EQ(groups().EditGroup(edit, glCancelled, QStringLiteral("o2"), QStringLiteral("a2")), R::ReadOnly);
    // At owner level the new owner password o2 is compared with its confirmation o3, and the check
    // fails before the admin pair is looked at.
    EXPECT_EQ(groups().EditGroup(edit, glOwner, QStringLiteral("o3"), QStringLiteral("a2")), R::OwnerPasswordsDiffer);
    // At admin level the owner confirmation o3 is not compared; only the admin pair a2 against a3
    // fails.
    EXPECT_EQ(groups().EditGroup(edit, glAdmin, QStringLiteral("o3"), QStringLiteral("a3")), R::AdminPasswordsDiffer);
    TGroupCard unknown = edit;
    unknown.GroupID = QStringLiteral("NOPE");
    // A card whose id the roster does not hold gives UnknownGroup, even with passwords that match.
    EXPECT_EQ(groups().EditGroup(unknown, glOwner, QStringLiteral("o2"), QStringLiteral("a2")), R::UnknownGroup);
    EXPECT_TRUE(sent.empty());
    // Every refusal leaves the held card and the stored card unchanged.
    EXPECT_EQ(held(g.GroupID), before);
    EXPECT_EQ(storedCard(g.GroupID).GroupName, before.GroupName);

    // An administrator changes all but the owner password.
    QSignalSpy changed(&client->roster(), &TRoster::groupChanged);
    // At this level the owner confirmation text is never compared, so any text passes.
    ASSERT_EQ(groups().EditGroup(edit, glAdmin, QStringLiteral("ignored"), QStringLiteral("a2")), R::Sent);
    EXPECT_EQ(changed.size(), 1);
    TGroupCard after = held(g.GroupID);
    EXPECT_EQ(after.GroupName, QStringLiteral("新名"));
    EXPECT_EQ(after.GroupAdminPWD, QStringLiteral("a2"));
    EXPECT_EQ(after.GroupOwnPWD, kOwnerSecret);
    // The edit stamps the own computer, the own name and a nonzero edit date on the card before it
    // is held, stored and sent.
    EXPECT_EQ(after.EditComputer, QStringLiteral("mypc"));
    EXPECT_EQ(after.EditName, client->roster().ownCard().UserName);
    EXPECT_FALSE(after.EditDate.isZero());
    EXPECT_EQ(storedCard(g.GroupID).GroupName, QStringLiteral("新名"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, mtGroupUpdate);
    // The update goes to the broadcast address, carrying the card exactly as held after the edit.
    EXPECT_EQ(sent[0].target, client->identity().broadcast);
    EXPECT_EQ(decodeGroupCard(sent[0].groupCard), after);

    test::FakeClock later; // the next edit is later than the first
    later.advance(5000);
    // At owner level the owner password is replaced too, in the roster and in the store.
    ASSERT_EQ(groups().EditGroup(edit, glOwner, QStringLiteral("o2"), QStringLiteral("a2")), R::Sent);
    EXPECT_EQ(held(g.GroupID).GroupOwnPWD, QStringLiteral("o2"));
    EXPECT_EQ(storedCard(g.GroupID).GroupOwnPWD, QStringLiteral("o2"));
}

TEST_F(GroupServiceTest, UpdatesReplaceOnlyWithANewerCardOfTheCreator)
{
    // B's group: its number ends in B's key and its card names B's computer.
    const TGroupCard invitation = cardOf(kB, QStringLiteral("B-pc"));
    const QString id = invitation.GroupID;
    // B's key ends like the number and B's computer is the card's CreateComputer, so B is recorded
    // as the creator.
    client->router().Dispatch(message(mtGroupInvite, kB, QStringLiteral("10.0.0.2"), &invitation, id));
    ASSERT_NE(client->roster().group(id), nullptr);
    EXPECT_EQ(client->roster().group(id)->creator, kB);
    TGroupCard older = invitation;
    older.GroupName = QStringLiteral("旧");
    older.EditDate = TDateTime(46000.5);
    TGroupCard newer = older;
    newer.GroupName = QStringLiteral("新");
    newer.EditDate = TDateTime(46001.5);
    client->router().Dispatch(message(mtGroupUpdate, kB, QStringLiteral("10.0.0.2"), &newer, id));
    // The newer card arrives first, so the older one that follows loses on its edit date.
    client->router().Dispatch(message(mtGroupUpdate, kB, QStringLiteral("10.0.0.2"), &older, id));
    EXPECT_EQ(held(id).GroupName, QStringLiteral("新"));
    EXPECT_EQ(storedCard(id).GroupName, QStringLiteral("新"));
    // A member announcement with an older card changes nothing but the members.
    client->router().Dispatch(message(mtGroupMember, kC, QStringLiteral("10.0.0.3"), &older, id));
    EXPECT_EQ(held(id).GroupName, QStringLiteral("新"));
    EXPECT_EQ(client->roster().group(id)->members, (QStringList{kSelf, kC}));
    // A stranger's update is refused by the router.
    TGroupCard newest = newer;
    newest.GroupName = QStringLiteral("陌生");
    newest.EditDate = TDateTime(46002.5);
    client->router().Dispatch(
        message(mtGroupUpdate, QStringLiteral("EEEE00000005"), QStringLiteral("10.0.0.5"), &newest, id));
    EXPECT_EQ(held(id).GroupName, QStringLiteral("新"));
    // Clearing sent leaves only the answers to the dispatches inside the capture for the final
    // loop.
    sent.clear();
    // A colleague's, a member's, and one by a second key ending like B's
    // on another computer, are logged and dropped.
    const QString twin = QStringLiteral("FFFF00000002");
    // The twin's key ends in the same two characters as kB, but it sits at another address with
    // computer name F-pc, so it must not pass as the creator.
    addColleague(twin, QStringLiteral("10.0.0.6"));
    const auto lines = captureGroupsLog([&] {
        for (const QString &from : {kC, twin})
            for (quint16 type : {mtGroupUpdate, mtGroupMember, mtGroupJoined, mtGroupInvite})
                client->router().Dispatch(message(type, from, client->roster().user(from)->card.UserIP, &newest, id));
    });
    EXPECT_EQ(held(id).GroupName, QStringLiteral("新"));
    EXPECT_EQ(storedCard(id).GroupName, QStringLiteral("新"));
    EXPECT_EQ(client->roster().group(id)->creator, kB);
    // At least one of these refusals is logged with this reason text.
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("not its creator")));
    // The invitation is answered with the card held, not the one that came.
    for (const Sent &s : sent)
        EXPECT_EQ(decodeGroupCard(s.groupCard)->GroupName, QStringLiteral("新"));
}

TEST_F(GroupServiceTest, AGroupWithoutARecordedCreatorLearnsHimOnFirstSight)
{
    // Held before creators were recorded (as a store from an older version
    // has it), or learned from a member's invitation: no creator yet.
    const TGroupCard card = cardOf(kB, QStringLiteral("B-pc"));
    const QString id = card.GroupID;
    // This invitation comes from C, not from the number's owner, so the group is taken without a
    // recorded creator.
    client->router().Dispatch(message(mtGroupInvite, kC, QStringLiteral("10.0.0.3"), &card, id));
    ASSERT_NE(client->roster().group(id), nullptr);
    EXPECT_TRUE(client->roster().group(id)->creator.isEmpty());
    TGroupCard renamed = card;
    renamed.GroupName = QStringLiteral("丙改");
    renamed.EditDate = TDateTime(46001.5);
    client->router().Dispatch(message(mtGroupUpdate, kC, QStringLiteral("10.0.0.3"), &renamed, id));
    // With no creator known, C's update is not applied.
    EXPECT_EQ(held(id).GroupName, card.GroupName);
    // The own edit is refused too, because oneself is not the creator, and no update goes out.
    EXPECT_EQ(groups().EditGroup(renamed, glOwner, kOwnerSecret, kAdminSecret), TGroups::EditResult::NotCreator);
    EXPECT_EQ(countSent(mtGroupUpdate), 0);
    // Changing members is refused the same way and reports 0.
    EXPECT_EQ(groups().ChangeMembers(id, {}, {kC}), 0);
    // A second key ending like B's, on another computer, is not taken for him.
    const QString twin = QStringLiteral("FFFF00000002");
    addColleague(twin, QStringLiteral("10.0.0.6"));
    client->router().Dispatch(message(mtGroupUpdate, twin, QStringLiteral("10.0.0.6"), &renamed, id));
    EXPECT_EQ(held(id).GroupName, card.GroupName);
    EXPECT_TRUE(client->roster().group(id)->creator.isEmpty());

    // B's announcement names him; from then on his cards count, and the store keeps him.
    renamed.GroupName = QStringLiteral("乙改");
    // B's member announcement names the creator: from here on the card counts, and the renamed
    // card is applied at once.
    client->router().Dispatch(message(mtGroupMember, kB, QStringLiteral("10.0.0.2"), &renamed, id));
    EXPECT_EQ(held(id).GroupName, QStringLiteral("乙改"));
    QList<TStoredGroup> rows;
    ASSERT_TRUE(dm.GetGroups(0, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].creatorKey, kB);
    client.reset(); // a restart on the same store
    client = std::make_unique<TQorClient>(dm);
    client->setIdentity({QStringLiteral("mypc"), QStringLiteral("10.0.0.1"), kSelf, QString()});
    // The restarted client needs a send function, but what it sends is not checked.
    client->sender().setSendFunction([](const QString &, const QString &, const QString &, const QByteArray &,
                                        const QByteArray &, const QByteArray &, const QByteArray &, qint32) {});
    client->loadRoster();
    ASSERT_NE(client->roster().group(id), nullptr);
    // The creator comes back from the store, not from any new message.
    EXPECT_EQ(client->roster().group(id)->creator, kB);
}

TEST_F(GroupServiceTest, LeaveIsTakenFromOneselfOrTheCreatorOnly)
{
    const TGroupCard invitation = cardOf(kB, QStringLiteral("B-pc"));
    const QString id = invitation.GroupID;
    client->router().Dispatch(message(mtGroupInvite, kB, QStringLiteral("10.0.0.2"), &invitation, id));
    TGroupCard card = held(id);
    sent.clear();
    // kC joins (anyone may say so), then sends a leave; a stranger's is refused by the router.
    client->router().Dispatch(message(mtGroupJoined, kC, QStringLiteral("10.0.0.3"), &card, id));
    ASSERT_TRUE(client->roster().isMember(id, kC));
    // Neither leave is taken: C is only a member, and the second sender is unknown to the roster.
    for (const QString &from : {kC, QStringLiteral("EEEE00000005")})
        client->router().Dispatch(message(mtGroupLeave, from, QStringLiteral("10.0.0.3"), nullptr, id));
    EXPECT_FALSE(client->roster().group(id)->dropped);
    // No mtGroupLeft answer goes out for a refused leave.
    EXPECT_EQ(countSent(mtGroupLeft), 0);
    // A member's leave takes only him off the list.
    client->router().Dispatch(message(mtGroupLeft, kC, QStringLiteral("10.0.0.3"), nullptr, id));
    EXPECT_FALSE(client->roster().isMember(id, kC));
    EXPECT_FALSE(client->roster().group(id)->dropped);

    // The creator's leave drops the group here, and the client answers with mtGroupLeft naming the
    // group id.
    client->router().Dispatch(message(mtGroupLeave, kB, QStringLiteral("10.0.0.2"), nullptr, id));
    EXPECT_TRUE(client->roster().group(id)->dropped);
    ASSERT_EQ(countSent(mtGroupLeft), 1);
    EXPECT_EQ(sent.back().header.extraKey, id);

    // An invitation brings it back, with new details only from the creator.
    card.GroupName = QStringLiteral("回来");
    // A member's invitation revives the group and sends one mtGroupJoined. The held card stays as
    // it was, because C is not the creator.
    client->router().Dispatch(message(mtGroupInvite, kC, QStringLiteral("10.0.0.3"), &card, id));
    EXPECT_FALSE(client->roster().group(id)->dropped);
    EXPECT_EQ(held(id).GroupName, invitation.GroupName);
    EXPECT_EQ(countSent(mtGroupJoined), 1);
    client->router().Dispatch(message(mtGroupLeave, kB, QStringLiteral("10.0.0.2"), nullptr, id));
    // After another drop by B, B's own invitation revives the group and brings the new name.
    client->router().Dispatch(message(mtGroupInvite, kB, QStringLiteral("10.0.0.2"), &card, id));
    EXPECT_FALSE(client->roster().group(id)->dropped);
    EXPECT_EQ(held(id).GroupName, QStringLiteral("回来"));
    // Then the own leave through the own address.
    ASSERT_TRUE(groups().Leave(id));
    EXPECT_EQ(sent.back().type, mtGroupLeave);
    // The own leave is addressed to the own address, not to the broadcast address.
    EXPECT_EQ(sent.back().target, QStringLiteral("10.0.0.1"));
    EXPECT_FALSE(client->roster().group(id)->dropped); // only when it comes back
    client->router().Dispatch(message(mtGroupLeave, kSelf, QStringLiteral("10.0.0.1"), nullptr, id));
    EXPECT_TRUE(client->roster().group(id)->dropped);
    // Leave on a group already dropped returns false.
    EXPECT_FALSE(groups().Leave(id));
}

TEST_F(GroupServiceTest, InvisibleJoinsWithoutTellingAnyone)
{
    // While invisible, an invitation is still taken and other members' joins are recorded, but no
    // answer goes out.
    client->ownCard().SetStatus(TRoster::kStatusInvisible);
    sent.clear();
    TGroupCard card;
    card.GroupID = QStringLiteral("G1");
    card.GroupName = QStringLiteral("组");
    client->router().Dispatch(message(mtGroupInvite, kB, QStringLiteral("10.0.0.2"), &card, card.GroupID));
    ASSERT_NE(client->roster().group(card.GroupID), nullptr);
    client->router().Dispatch(message(mtGroupJoined, kC, QStringLiteral("10.0.0.3"), &card, card.GroupID));
    EXPECT_EQ(client->roster().group(card.GroupID)->members, (QStringList{kSelf, kC}));
    EXPECT_TRUE(sent.empty());
    // Own group messages coming back from a broadcast are ignored.
    TGroupCard other = card;
    other.GroupID = QStringLiteral("G2");
    // This invitation carries the own key and the own address, so it creates no group.
    client->router().Dispatch(message(mtGroupInvite, kSelf, QStringLiteral("10.0.0.1"), &other, other.GroupID));
    EXPECT_EQ(client->roster().group(other.GroupID), nullptr);
}

TEST_F(GroupServiceTest, PasswordsNeverReachTheLog)
{
    // Static for the same reason as in captureGroupsLog: the handler lambda cannot capture.
    static QStringList lines;
    lines.clear();
    // Debug lines of every qor category are captured, a wider net than captureGroupsLog.
    QLoggingCategory::setFilterRules(QStringLiteral("qor.*.debug=true"));
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { lines << text; });
    dm.CloseDatabase(); // every store write fails and is logged
    ASSERT_EQ(groups().CreateGroup(newGroup({kSelf, kB})), TGroups::CreateResult::Created);
    // newGroup({}) only supplies the fixed number of the group just created.
    const QString id = newGroup({}).GroupID;
    TGroupCard card = held(id);
    card.EditDate = TDateTime(46001.5);
    // The update, the join and both leaves below all reach store writes that fail on the closed
    // database, so each has a chance to log.
    client->router().Dispatch(message(mtGroupUpdate, kB, QStringLiteral("10.0.0.2"), &card, id));
    client->router().Dispatch(message(mtGroupJoined, kC, QStringLiteral("10.0.0.3"), &card, id));
    client->router().Dispatch(message(mtGroupLeave, kC, QStringLiteral("10.0.0.3"), nullptr, id));
    client->router().Dispatch(message(mtGroupLeave, kSelf, QStringLiteral("10.0.0.1"), nullptr, id));
    // The edit hands both passwords to the service while capture is still on; its result only
    // confirms the call ran.
    EXPECT_TRUE(groups().EditGroup(card, glOwner, kOwnerSecret, kAdminSecret) == TGroups::EditResult::UnknownGroup);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(lines.isEmpty()); // the failing store was reported
    // Every captured line is checked for both passwords.
    for (const QString &line : std::as_const(lines)) {
        EXPECT_FALSE(line.contains(kOwnerSecret)) << line.toStdString();
        EXPECT_FALSE(line.contains(kAdminSecret)) << line.toStdString();
    }
}

} // namespace
