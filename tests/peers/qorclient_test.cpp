// SPDX-License-Identifier: GPL-3.0-or-later
// The client's roster and dispatcher, driven with real message bytes and a
// recording of what it sends.
#include "testsupport.h"

#include "common/datafolders.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "transport/core/udpevents.h"
#include "transport/core/udpobject.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// Keys are 12 characters; kSelf is the client's own identity, set in start.
const QString kSelf = QStringLiteral("AAAAAAAAAAAA");
const QString kB = QStringLiteral("BBBBBBBBBBBB");
const QString kC = QStringLiteral("CCCCCCCCCCCC");

// One record per send caught by the fixture's send function, with the header decoded for its type
// and its other fields.
struct Sent {
    quint16 type;
    QString target, peerKey, text;
    QByteArray userCard, groupCard;
    TMsgHeader header;
};

// Each test gets a fresh store; start builds the client on it with a recording sender, so a test
// seeds the store first and calls start after.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<test::TempDataRoot>();
        ASSERT_TRUE(test::openFreshStore(dm));
    }
    // The send function is replaced before loadRoster, so anything sent while the roster loads is
    // recorded as well.
    void start()
    {
        client = std::make_unique<TQorClient>(dm);
        client->setIdentity({QStringLiteral("mypc"), QStringLiteral("10.0.0.1"), kSelf, QString()});
        client->sender().setSendFunction([this](const QString &target, const QString &peerKey, const QString &text,
                                                const QByteArray &group, const QByteArray &user, const QByteArray &,
                                                const QByteArray &header, qint32) {
            // The send function receives the group card before the user card, while Sent holds
            // them the other way round, hence the order here.
            sent.push_back(
                {decodeMsgHeader(header)->type, target, peerKey, text, user, group, *decodeMsgHeader(header)});
        });
        client->loadRoster();
    }
    // A peer card with status 1 by default.
    static TUserCard card(const QString &mac, const QString &name, const QString &dept = QString(), int status = 1)
    {
        TUserCard c;
        c.UserMac = mac;
        c.UserName = name;
        c.UserIP = QStringLiteral("10.0.0.99"); // what the sender wrote; type 6 replaces it
        c.UserHead = QStringLiteral("3");
        c.UserPCName = name + QStringLiteral("-pc");
        c.UserGroup = dept;
        c.status = status;
        return c;
    }
    // Builds a received message of kind 201. The header name is "name-" and the first character of
    // the key, so a message from kB carries "name-B". Without a card the card block is
    // kUserCardSize zero bytes; the group card is always zeros.
    static TUdpMessage message(quint16 type, const QString &from, const QString &ip, const QString &text = QString(),
                               const TUserCard *card = nullptr, const QString &extra = QString())
    {
        TUdpMessage m;
        m.kind = 201;
        m.sourceIp = ip;
        m.text = text;
        m.header = encodeMsgHeader(buildMsgHeader(type, QStringLiteral("name-") + from.left(1), from, extra));
        m.userCard = card ? encodeUserCard(*card) : QByteArray(kUserCardSize, 0);
        m.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
        m.groupCard = QByteArray(kGroupCardSize, 0);
        return m;
    }
    // Counts recorded sends of one type.
    int countSent(quint16 type) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [&](const Sent &s) { return s.type == type; }));
    }

    std::unique_ptr<test::TempDataRoot> root;
    // The store the client is built on, and also read directly by tests to check what it wrote.
    TDMOperate dm;
    std::unique_ptr<TQorClient> client;
    std::vector<Sent> sent;
};

} // namespace

// The store holds a row for B and a stale row carrying the own key; loading must create exactly
// one own row and ignore the stale one.
TEST_F(ClientTest, LoadCreatesTheOwnRowOnceAndSkipsStaleRowsWithTheOwnKey)
{
    TUserCard stale = card(kSelf, QStringLiteral("stale"));
    // The stale row is saved as an ordinary peer, not as the own row.
    ASSERT_TRUE(dm.SaveUser(stale, QString(), false)); // a peer row that carries our key
    ASSERT_TRUE(dm.SaveUser(card(kB, QStringLiteral("乙")), QString(), false));
    TGroupCard g;
    g.GroupID = QStringLiteral("G1");
    g.GroupName = QStringLiteral("群");
    ASSERT_TRUE(dm.SaveGroup(g));
    start();
    EXPECT_EQ(client->ownCard().card().UserMac, kSelf);
    // The own name comes from the identity's "mypc", not from the stale row's "stale".
    EXPECT_EQ(client->ownCard().card().UserName, QStringLiteral("mypc"));
    // Only the own user counts as online; B comes back from the store offline.
    EXPECT_EQ(client->roster().onlineCount(), 1);
    ASSERT_NE(client->roster().user(kB), nullptr);
    EXPECT_FALSE(client->roster().user(kB)->online);
    ASSERT_NE(client->roster().group(QStringLiteral("G1")), nullptr);
    // The stored group starts with the own key as its sole member.
    EXPECT_EQ(client->roster().group(QStringLiteral("G1"))->members, QStringList{kSelf});
    QList<TStoredUser> rows;
    ASSERT_TRUE(dm.GetUsers(rows));
    // isSelf is added as 0 or 1 to count the own rows.
    int selfRows = 0;
    for (const TStoredUser &r : rows)
        selfRows += r.isSelf;
    EXPECT_EQ(selfRows, 1);
}

// An online message, a card from a new address, a message of our own and an offline message, each
// checked for roster signals, notices and what is sent back.
TEST_F(ClientTest, PresenceBuildsAndUpdatesTheRoster)
{
    // The notices checked below are expected with this global setting on.
    SysInfo.S_LoginOutMsg = true;
    start();
    QSignalSpy online(&client->roster(), &TRoster::userOnline);
    QSignalSpy changed(&client->roster(), &TRoster::userChanged);
    QSignalSpy offline(&client->roster(), &TRoster::userOffline);
    QSignalSpy notices(&client->presence(), &TPresence::notice);

    TUserCard b = card(kB, QStringLiteral("张三"), QStringLiteral("研发部"));
    client->router().Dispatch(message(mtOnline, kB, QStringLiteral("10.0.0.2"), QString(), &b));
    ASSERT_EQ(online.count(), 1);
    // Two online: the own user and B.
    EXPECT_EQ(client->roster().onlineCount(), 2);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("上线通知"));
    // The notice text starts with "\n\r" before the name.
    EXPECT_EQ(notices.at(0).at(1).toString(), QStringLiteral("\n\r张三 上线了！"));
    // Answered with our card, to the source address, for the card's key.
    ASSERT_EQ(countSent(mtUserInfo), 1);
    EXPECT_EQ(sent.back().target, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(sent.back().peerKey, kB);
    EXPECT_EQ(decodeUserCard(sent.back().userCard)->UserMac, kSelf);

    // A card: the source address wins; status and department changes show.
    b.status = 2;
    b.UserGroup = QStringLiteral("销售部");
    client->router().Dispatch(message(mtUserInfo, kB, QStringLiteral("10.0.0.7"), QString(), &b));
    ASSERT_EQ(changed.count(), 1);
    // Argument 1 of userChanged is the department B had before, "研发部".
    EXPECT_EQ(changed.at(0).at(1).toString(), QStringLiteral("研发部"));
    EXPECT_EQ(client->roster().user(kB)->card.UserIP, QStringLiteral("10.0.0.7"));
    // nodeText gives the name followed by the status marker, "[离开]" for status 2.
    EXPECT_EQ(TRoster::nodeText(client->roster().user(kB)->card), QStringLiteral("张三[离开]"));
    EXPECT_EQ(client->roster().departmentCounts().value(QStringLiteral("销售部")), 1);
    EXPECT_EQ(online.count(), 1);        // already online
    EXPECT_EQ(countSent(mtUserInfo), 1); // cards are not answered

    // Our own messages are ignored; going offline removes the user.
    TUserCard me = card(kSelf, QStringLiteral("me"));
    // A card with the own key must be ignored: no answer is sent, so the count stays at 1.
    client->router().Dispatch(message(mtOnline, kSelf, QStringLiteral("10.0.0.1"), QString(), &me));
    EXPECT_EQ(countSent(mtUserInfo), 1);
    // The offline message has no card, so the notice below uses the header name "name-B".
    client->router().Dispatch(message(mtOffline, kB, QStringLiteral("10.0.0.7")));
    ASSERT_EQ(offline.count(), 1);
    EXPECT_EQ(client->roster().onlineCount(), 1);
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("下线通知"));
    EXPECT_EQ(notices.last().at(1).toString(), QStringLiteral("\n\rname-B 下线了！"));
    // The card was stored.
    QList<TStoredUser> rows;
    ASSERT_TRUE(dm.GetUsers(rows));
    // Two rows: the own row and B, kept even though B went offline.
    EXPECT_EQ(rows.size(), 2);
}

// Once B is known from his own LAN address, cards about him from other sources must not replace
// his card; only B himself, even from a new address, may.
TEST_F(ClientTest, AColleaguesCardFromTheLanIsReplacedOnlyFromHisOwnAddress)
{
    start();
    TUserCard b = card(kB, QStringLiteral("张三"), QStringLiteral("研发部"));
    b.UserIP = QStringLiteral("10.0.0.2");
    client->router().Dispatch(message(mtOnline, kB, b.UserIP, QString(), &b));
    // onLan is set because the card came from the address the message was sent from.
    ASSERT_TRUE(client->roster().user(kB)->onLan);

    // Cards about him that he did not send: relayed by another client (a
    // spoofed rendezvous login it believed), or from no LAN address at all.
    TUserCard relayed = card(kB, QStringLiteral("冒名"), QStringLiteral("外部"));
    relayed.UserIP = QStringLiteral("10.0.0.2");
    relayed.UserP2PIP = QStringLiteral("10.78.9.9");
    relayed.UserP2PPort = 40986;
    // Three sources, none of them B's address: another client, the own address, and no address at
    // all.
    const struct {
        const char *what;
        QString source;
    } cases[] = {{"relayed", QStringLiteral("10.0.0.5")},
                 {"from the own address", QStringLiteral("10.0.0.1")},
                 {"from nowhere", QString()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // ApplyUserCard returns false each time and nothing of the relayed card is taken, P2P
        // fields included.
        EXPECT_FALSE(client->roster().ApplyUserCard(relayed, c.source));
        const TUserCard &held = client->roster().user(kB)->card;
        EXPECT_EQ(held.UserName, QStringLiteral("张三"));
        EXPECT_EQ(held.UserGroup, QStringLiteral("研发部"));
        EXPECT_EQ(held.UserIP, QStringLiteral("10.0.0.2"));
        EXPECT_TRUE(held.UserP2PIP.isEmpty());
    }
    // Gone offline he stays a colleague here; his own card from a new address is taken.
    client->router().Dispatch(message(mtOffline, kB, b.UserIP));
    // Offline, B is still protected against the relayed card.
    EXPECT_FALSE(client->roster().ApplyUserCard(relayed, QStringLiteral("10.0.0.5")));
    EXPECT_EQ(client->roster().user(kB)->card.UserName, QStringLiteral("张三"));
    b.UserIP = QStringLiteral("10.0.0.8");
    b.UserSign = QStringLiteral("搬了座位");
    client->router().Dispatch(message(mtOnline, kB, b.UserIP, QString(), &b));
    EXPECT_EQ(client->roster().user(kB)->card.UserIP, QStringLiteral("10.0.0.8"));
    EXPECT_EQ(client->roster().user(kB)->card.UserSign, QStringLiteral("搬了座位"));

    // A user first heard of through a relay is no colleague here until he speaks himself.
    TUserCard far = card(kC, QStringLiteral("远方"));
    far.UserIP = QStringLiteral("10.77.2.11");
    client->router().Dispatch(message(mtOnline, kC, QStringLiteral("10.0.0.5"), QString(), &far));
    EXPECT_FALSE(client->roster().user(kC)->onLan);
    // A chat that brings him online from his public address does not make him one either.
    client->roster().MarkOffline(kC);
    // The chat brings C online from a different address, yet onLan stays false.
    client->router().Dispatch(message(mtChat, kC, QStringLiteral("10.78.2.1"), QStringLiteral("hi")));
    EXPECT_TRUE(client->roster().user(kC)->online);
    EXPECT_FALSE(client->roster().user(kC)->onLan);
}

// A chat from an unknown key is dropped; a chat from a known but offline user is shown, brings him
// online at the chat's address and puts him first in recent contacts.
TEST_F(ClientTest, SenderChecksForChats)
{
    start();
    QSignalSpy chats(&client->chat(), &TChatService::chatReceived);
    client->router().Dispatch(message(mtChat, kC, QStringLiteral("10.0.0.3"), QStringLiteral("hi")));
    EXPECT_EQ(chats.count(), 0); // unknown sender: not shown

    TUserCard b = card(kB, QStringLiteral("乙"));
    // Applied without a source address, then set offline, so only the chat can make B online.
    client->roster().ApplyUserCard(b);
    client->roster().MarkOffline(kB);
    client->router().Dispatch(message(mtChat, kB, QStringLiteral("10.0.0.22"), QStringLiteral("hello")));
    ASSERT_EQ(chats.count(), 1);
    EXPECT_EQ(chats.at(0).at(3).toString(), QStringLiteral("hello"));
    EXPECT_TRUE(client->roster().user(kB)->online); // brought online by the chat
    // The chat's source address replaces the card's 10.0.0.99.
    EXPECT_EQ(client->roster().user(kB)->card.UserIP, QStringLiteral("10.0.0.22"));
    ASSERT_FALSE(client->roster().recentContacts().isEmpty());
    EXPECT_EQ(client->roster().recentContacts().first().key, kB);
}

// Status 5 broadcasts an offline message; presence messages then get no card back, but a
// group-list query is still answered.
TEST_F(ClientTest, InvisibleAnswersNoPresenceButStillListsGroups)
{
    TGroupCard g;
    g.GroupID = QStringLiteral("G1");
    // The name holds a double quote, which appears unchanged in the list text below.
    g.GroupName = QStringLiteral("组\"一");
    g.CreateName = QStringLiteral("甲");
    ASSERT_TRUE(dm.SaveGroup(g));
    start();
    // Going to status 5 is the first send since start, and the only one.
    client->ownCard().SetStatus(5);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.back().type, mtOffline);
    EXPECT_EQ(sent.back().target, QStringLiteral("10.0.0.255"));
    TUserCard c = card(kC, QStringLiteral("丙"));
    client->router().Dispatch(message(mtOnline, kC, QStringLiteral("10.0.0.3"), QString(), &c));
    client->router().Dispatch(message(mtPresenceQuery, kC, QStringLiteral("10.0.0.3"), QString(), &c));
    // Neither the online message nor the presence query is answered with a card.
    EXPECT_EQ(countSent(mtUserInfo), 0);
    EXPECT_TRUE(client->roster().user(kC)->online); // it still sees the newcomer
    // A group-list query is answered, even from a stranger.
    client->router().Dispatch(message(mtGroupListQuery, QStringLiteral("DDDDDDDDDDDD"), QStringLiteral("10.0.0.4")));
    ASSERT_EQ(countSent(mtGroupList), 1);
    EXPECT_EQ(sent.back().target, QStringLiteral("10.0.0.4"));
    // Each group is written as three quoted fields, each followed by a comma: ID, name and
    // creator.
    EXPECT_EQ(sent.back().text, QStringLiteral("\"G1\",\"组\"一\",\"甲\","));
}

// A leave message for G1 from the own key and address, dispatched twice, must give exactly one
// broadcast of mtGroupLeft.
TEST_F(ClientTest, LeavingAGroupThroughOwnAddressBroadcastsOnce)
{
    TGroupCard g;
    g.GroupID = QStringLiteral("G1");
    ASSERT_TRUE(dm.SaveGroup(g));
    start();
    for (int i = 0; i < 2; ++i)
        client->router().Dispatch(
            message(mtGroupLeave, kSelf, QStringLiteral("10.0.0.1"), QString(), nullptr, QStringLiteral("G1")));
    ASSERT_EQ(countSent(mtGroupLeft), 1);
    // The group ID travels in the header's extraKey.
    EXPECT_EQ(sent.back().header.extraKey, QStringLiteral("G1"));
    EXPECT_EQ(sent.back().target, QStringLiteral("10.0.0.255"));
    QList<TStoredGroup> rows;
    ASSERT_TRUE(dm.GetGroups(1, rows));
    // The group's row is still in the store.
    EXPECT_EQ(rows.size(), 1);
}

// With a fake clock, refresh is refused until 10 s after start-up, and again for 10 s after each
// accepted refresh.
TEST_F(ClientTest, ManualRefreshIsGuardedForTenSeconds)
{
    // Made before start, as the start-up moment is counted as the last refresh.
    test::FakeClock fake;
    start();
    TUserCard b = card(kB, QStringLiteral("乙"));
    client->roster().ApplyUserCard(b);
    EXPECT_FALSE(client->presence().Refresh()); // start-up counts as the last refresh
    // Exactly 10000 ms is enough for a refresh to be accepted.
    fake.advance(10000);
    EXPECT_TRUE(client->presence().Refresh());
    EXPECT_TRUE(client->roster().refreshing());
    // An accepted refresh sets every peer offline and leaves only the own user online, then sends
    // one presence query.
    EXPECT_FALSE(client->roster().user(kB)->online);
    EXPECT_EQ(client->roster().onlineCount(), 1);
    EXPECT_EQ(sent.back().type, mtPresenceQuery);
    // 9999 ms after the accepted refresh it is refused, so the 10 s are counted from the last
    // refresh that went ahead.
    fake.advance(9999);
    EXPECT_FALSE(client->presence().Refresh());
    EXPECT_EQ(countSent(mtPresenceQuery), 1);
}

// With G2 marked deleted, the periodic sends must go card, G1's membership, card, and must never
// include G2.
TEST_F(ClientTest, PeriodicRefreshSendsTheCardThenEachGroup)
{
    for (const char *id : {"G1", "G2"}) {
        TGroupCard g;
        g.GroupID = QLatin1String(id);
        ASSERT_TRUE(dm.SaveGroup(g));
    }
    ASSERT_TRUE(dm.MarkGroupDeleted(QStringLiteral("G2")));
    start();
    // Short timings, so that the periodic sends come within the 5 s wait below.
    client->presence().setTimings({50, 20, 3000, 10000, 500});
    client->sender().setSendFunction({}); // the engine's default sender is not wanted here
    // The recorder is put back after clearing, so every send in this test is recorded.
    client->sender().setSendFunction([this](const QString &t, const QString &k, const QString &x, const QByteArray &g,
                                            const QByteArray &u, const QByteArray &, const QByteArray &h, qint32) {
        sent.push_back({decodeMsgHeader(h)->type, t, k, x, u, g, *decodeMsgHeader(h)});
    });
    // Port 0 lets the system pick a free port.
    ASSERT_TRUE(test::listen(*client, QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // At least one group send and two card sends are needed to check the order of the first three.
    ASSERT_TRUE(test::waitUntil([&] { return countSent(mtGroupMember) >= 1 && countSent(mtUserInfo) >= 2; }, 5000));
    std::vector<quint16> order;
    for (const Sent &s : sent)
        order.push_back(s.type);
    // A card, then the one live group, then the card again as the next round begins.
    EXPECT_EQ(order[0], mtUserInfo);
    EXPECT_EQ(order[1], mtGroupMember);
    EXPECT_EQ(order[2], mtUserInfo);
    const auto groupSend =
        std::find_if(sent.begin(), sent.end(), [](const Sent &s) { return s.type == mtGroupMember; });
    EXPECT_EQ(groupSend->header.extraKey, QStringLiteral("G1"));
    EXPECT_EQ(decodeGroupCard(groupSend->groupCard)->GroupID, QStringLiteral("G1"));
}

// After 25 different contacts only kRecentMax remain, newest first; adding one already listed
// moves it to the front without a second copy.
TEST_F(ClientTest, RecentContactsKeepTwentyNewestWithoutDuplicates)
{
    start();
    // Keys K0 to K24, so K24 is the newest.
    for (int i = 0; i < 25; ++i)
        client->roster().AddRecentContact(QStringLiteral("K%1").arg(i), QStringLiteral("n"), false, false);
    ASSERT_EQ(client->roster().recentContacts().size(), TRoster::kRecentMax);
    EXPECT_EQ(client->roster().recentContacts().first().key, QStringLiteral("K24"));
    // K10 is already in the list, so the size stays at the maximum and K10 appears once.
    client->roster().AddRecentContact(QStringLiteral("K10"), QStringLiteral("n"), false, false);
    EXPECT_EQ(client->roster().recentContacts().first().key, QStringLiteral("K10"));
    EXPECT_EQ(client->roster().recentContacts().size(), TRoster::kRecentMax);
    EXPECT_EQ(std::count_if(client->roster().recentContacts().begin(), client->roster().recentContacts().end(),
                            [](const TRecentContact &c) { return c.key == QLatin1String("K10"); }),
              1);
}

// Each card's head value gives the roster's head index; a missing custom head with a plain file
// name is queued for download, while one with a path is not.
TEST_F(ClientTest, HeadsAndTheirDownloads)
{
    start();
    struct Case {
        const char *mac, *head, *inHead;
        int index;
        int downloads;
    };
    const Case cases[] = {
        {"111111111111", "99", "", 2, 0}, // above 72: head 2
        {"222222222222", "x", "", 2, 0},  // not a number: head 2
        {"333333333333", "40", "", 40, 0},
        {"444444444444", "7", "face.jpg", 7, 1},    // custom head missing: fetched
        {"555555555555", "7", "../../etc/x", 7, 0}, // not a plain name: never fetched
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mac);
        // Downloads are counted before and after each card to find how many it queued.
        const int before = int(client->heads().headDownloads().size());
        TUserCard u = card(QLatin1String(c.mac), QStringLiteral("u"));
        u.UserHead = QLatin1String(c.head);
        u.UserInHead = QLatin1String(c.inHead);
        u.UserIP = QStringLiteral("10.0.0.9");
        client->roster().ApplyUserCard(u, QStringLiteral("10.0.0.8"));
        EXPECT_EQ(client->roster().user(u.UserMac)->headIndex, c.index);
        EXPECT_EQ(int(client->heads().headDownloads().size()) - before, c.downloads);
    }
    // Only the fourth case queues a download, so it is the first in the queue.
    const THeadDownload d = client->heads().headDownloads().first();
    // Quoted fields joined by "|": the source address, the peer folder and file name, the local
    // path, the user's list index and "2".
    EXPECT_EQ(d.toQueueText(),
              QStringLiteral("\"10.0.0.8\"|\"%1face.jpg\"|\".\\QorData\\UserHead\\face.jpg\"|\"%2\"|\"2\"")
                  .arg(THeads::peerFolder(QStringLiteral("444444444444")))
                  .arg(client->roster().user(QStringLiteral("444444444444"))->listIndex));
}

// A chat from an unknown key sent over loopback must be acknowledged, yet not shown and not added
// to the roster.
TEST_F(ClientTest, AChatFromAStrangerIsAcknowledgedButNotShown)
{
    start();
    // Cleared so the engine's own sender is used and the acknowledgement goes out over the socket.
    client->sender().setSendFunction({});
    constexpr quint16 kPort = 21311; // both ends on their own loopback address
    ASSERT_TRUE(test::listen(*client, QHostAddress(QStringLiteral("127.0.0.2")), kPort));
    QSignalSpy chats(&client->chat(), &TChatService::chatReceived);
    // The stranger's own socket, with kC as its key.
    TUdpObject stranger(encodeMsgHeader(buildMsgHeader(mtAck, QStringLiteral("x"), kC)));
    stranger.SetBindAddress(QHostAddress(QStringLiteral("127.0.0.3")));
    stranger.SetPort(kPort);
    ASSERT_TRUE(stranger.SetActive(true));
    QSignalSpy acked(&stranger, &TUdpObject::acknowledged);
    stranger.Send(QStringLiteral("127.0.0.2"), kSelf, QStringLiteral("hello"), {}, {},
                  encodeFontBlock(TFontBlock::defaultBlock()),
                  encodeMsgHeader(buildMsgHeader(mtChat, QStringLiteral("陌生人"), kC)), 4242, 1, 0, 201, kPort);
    EXPECT_TRUE(test::waitUntil([&] { return acked.count() == 1; }));
    // The predicate never holds: a fixed 200 ms wait for any late chat signal.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(chats.count(), 0);
    EXPECT_EQ(client->roster().user(kC), nullptr);
}

// A photo download that fails leaves the photo missing, so the next card from the same user must
// queue it again.
TEST_F(ClientTest, AMissingPhotoIsFetchedAgainWhenTheCardComesAgain)
{
    start();
    QSignalSpy queued(&client->heads(), &THeads::headDownloadQueued);
    TUserCard b = card(kB, QStringLiteral("乙"));
    b.UserPhoto = QStringLiteral("photo.jpg");
    // The card names a photo that is not on disk, so one download is queued.
    client->router().Dispatch(message(mtUserInfo, kB, QStringLiteral("10.0.0.2"), QString(), &b));
    ASSERT_EQ(queued.size(), 1);
    // Downloads run (towards an address this test host cannot reach) and fail; the photo is still missing.
    client->heads().start(nullptr, 1);
    ASSERT_TRUE(test::waitUntil(
        [&] { return client->heads().headDownloads().isEmpty() && !client->heads().backgroundBusy(); }));
    client->heads().stop();
    client->router().Dispatch(message(mtUserInfo, kB, QStringLiteral("10.0.0.2"), QString(), &b));
    EXPECT_EQ(queued.size(), 2);
    ASSERT_EQ(client->heads().headDownloads().size(), 1);
    // The download queued again has purpose 3.
    EXPECT_EQ(client->heads().headDownloads().first().purpose, 3);
}

// A card with the own key or an empty key, under each of the three types that carry a card, must
// not add any member to G1.
TEST_F(ClientTest, AnIgnoredCardBringsNoMemberships)
{
    TGroupCard g;
    g.GroupID = QStringLiteral("G1");
    g.GroupName = QStringLiteral("群");
    ASSERT_TRUE(dm.SaveGroup(g));
    start();
    QSignalSpy added(&client->roster(), &TRoster::memberAdded);
    TUserCard own = card(kSelf, QStringLiteral("我"));
    TUserCard empty = card(QString(), QStringLiteral("无"));
    for (quint16 type : {mtOnline, mtPresenceQuery, mtUserInfo}) {
        client->router().Dispatch(message(type, kB, QStringLiteral("10.0.0.2"), QStringLiteral("G1,"), &own));
        client->router().Dispatch(message(type, kB, QStringLiteral("10.0.0.2"), QStringLiteral("G1,"), &empty));
    }
    EXPECT_EQ(added.size(), 0);
    // G1 still has only the own user as member.
    EXPECT_EQ(client->roster().group(QStringLiteral("G1"))->members, QStringList{kSelf});
}

// A long host name is cut to 20 characters for the user name and 40 for the PC name: 25 characters
// give a 20-character name and the whole 25 as PC name, 45 give 20 and 40.
TEST_F(ClientTest, LongHostNamesStillGiveAStoredOwnRow)
{
    const struct {
        QString host, name, pc;
    } cases[] = {
        {QStringLiteral("build-runner-0123456789ab"), QStringLiteral("build-runner-0123456"),
         QStringLiteral("build-runner-0123456789ab")},
        {QString(45, QLatin1Char('h')), QString(20, QLatin1Char('h')), QString(40, QLatin1Char('h'))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        // The old client goes first, so that no session is left on the table while its rows are
        // deleted.
        client.reset();
        // Each case starts with no user rows, so the one row checked below is the one this client
        // wrote.
        ASSERT_TRUE(dm.connection().exec(QStringLiteral("delete from Tb_UserInfo")));
        client = std::make_unique<TQorClient>(dm);
        client->setIdentity({c.host, QStringLiteral("10.0.0.1"), kSelf, QString()});
        client->loadRoster();
        // The signature must be stored in the own row as well.
        client->ownCard().SetSignature(QStringLiteral("签名"));
        QList<TStoredUser> rows;
        ASSERT_TRUE(dm.GetUsers(rows));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_TRUE(rows.first().isSelf);
        EXPECT_EQ(rows.first().card.UserName, c.name);
        EXPECT_EQ(rows.first().card.UserPCName, c.pc);
        EXPECT_EQ(rows.first().card.UserSign, QStringLiteral("签名"));
    }
}

// Types no handler takes are counted as unhandled; a chat from an unknown key is counted as
// refused; none of them is answered.
TEST_F(ClientTest, TypesNobodyHandlesAreCountedAndDropped)
{
    start();
    const TUserCard b = card(kB, QStringLiteral("乙"));
    // B is made known first, so the types below are dropped for their type and not refused for
    // their sender.
    client->router().Dispatch(message(mtUserInfo, kB, QStringLiteral("10.0.0.2"), QString(), &b));
    for (quint16 type : {quint16(0), quint16(16), quint16(15), quint16(99)})
        client->router().Dispatch(message(type, kB, QStringLiteral("10.0.0.2")));
    EXPECT_EQ(client->router().unhandled(), 4u);
    client->router().Dispatch(message(mtChat, kC, QStringLiteral("10.0.0.3"), QStringLiteral("hi")));
    EXPECT_EQ(client->router().refused(), 1u); // an unknown sender
    // Nothing is sent: the card of type mtUserInfo is not answered, and dropped messages get no
    // reply.
    EXPECT_TRUE(sent.empty());
}

// With the port already taken, start must fail with Failure::Listen only when listening is
// required, and must leave no engine either way.
TEST_F(ClientTest, StartFailsWhereListeningIsRequiredAndThePortIsTaken)
{
    TUdpObject holder(QByteArray(kMsgHeaderSize, 0));
    holder.SetBindAddress(QHostAddress(QStringLiteral("127.0.0.4")));
    holder.SetPort(0);
    ASSERT_TRUE(holder.SetActive(true));
    for (bool required : {false, true}) {
        SCOPED_TRACE(required);
        TQorClient session(dm);
        TQorClient::Options o;
        o.bindAddress = QHostAddress(QStringLiteral("127.0.0.4"));
        o.port = holder.port();
        // 0 lets the system pick the file port.
        o.filePort = 0;
        o.identity = {QStringLiteral("mypc"), QStringLiteral("127.0.0.4"), kSelf, QStringLiteral("127.0.0.5")};
        o.requireListening = required;
        session.setOptions(o);
        EXPECT_EQ(session.start(), required ? TQorClient::Failure::Listen : TQorClient::Failure::None);
        EXPECT_EQ(session.engine(), nullptr);
    }
}
