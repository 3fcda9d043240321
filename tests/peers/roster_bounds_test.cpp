// SPDX-License-Identifier: GPL-3.0-or-later
// What the network can make the roster hold: a cap on users, and the look-ups
// that must stay current as cards change.
#include "testsupport.h"

#include "common/datafolders.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "transport/core/udpevents.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace qor;

namespace {

const QString kSelf = QStringLiteral("AAAAAAAAAAAA");

// Each test gets a fresh store and a client whose roster cap is set before loading, so both
// loading and incoming cards are bounded by it.
class RosterBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<test::TempDataRoot>();
        ASSERT_TRUE(test::openFreshStore(dm));
    }
    void start(int cap)
    {
        client = test::quietSession(dm, kSelf);
        // The cap must be set before loadRoster, as loading is bounded by it too.
        client->roster().setUserCap(cap);
        client->loadRoster();
    }
    // A type 6 card from ip: the roster takes the source address as UserIP.
    void card(const QString &mac, const QString &ip, const QString &name = QStringLiteral("someone"),
              const QString &dept = QString())
    {
        TUserCard c;
        c.UserMac = mac;
        c.UserName = name;
        c.UserHead = QStringLiteral("3");
        c.UserPCName = QStringLiteral("pc");
        c.UserGroup = dept;
        c.status = 1;
        TUdpMessage m;
        m.kind = 201;
        m.sourceIp = ip;
        m.header = encodeMsgHeader(buildMsgHeader(mtUserInfo, name, mac));
        m.userCard = encodeUserCard(c);
        m.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
        m.groupCard = QByteArray(kGroupCardSize, 0);
        client->router().Dispatch(m);
    }
    // "B" and i padded with zeros to 11 digits, giving 12-character keys: key(5) is
    // "B00000000005".
    static QString key(int i) { return QStringLiteral("B%1").arg(i, 11, 10, QLatin1Char('0')); }
    QList<TStoredUser> storedUsers()
    {
        QCoreApplication::processEvents(); // cards of one turn are stored at its end
        QList<TStoredUser> rows;
        EXPECT_TRUE(dm.GetUsers(rows));
        return rows;
    }
    QString macAt(const QString &ip) const
    {
        // FindUserByIP gives an optional; no match gives an empty string here.
        const std::optional<TUserCard> c = client->roster().FindUserByIP(ip);
        return c ? c->UserMac : QString();
    }

    std::unique_ptr<test::TempDataRoot> root;
    TDMOperate dm;
    std::unique_ptr<TQorClient> client;
};

} // namespace

TEST_F(RosterBounds, NewKeysBeyondTheCapAreNeitherHeldNorStoredWhileKnownUsersStayCurrent)
{
    // The default cap is 20000.
    EXPECT_EQ(TRoster::kUserCap, 20000);
    const int cap = 5;
    start(cap);
    for (int i = 0; i < cap + 3; ++i)
        card(key(i), QStringLiteral("10.0.1.%1").arg(i + 1));
    EXPECT_EQ(client->roster().users().size(), cap + 1); // and the own user
    EXPECT_EQ(client->roster().onlineCount(), cap + 1);
    // key(5) is the first key beyond the cap of 5.
    EXPECT_EQ(client->roster().user(key(cap)), nullptr);
    // The store holds the same 6: the 5 users within the cap and the own user.
    EXPECT_EQ(storedUsers().size(), cap + 1);

    // A card for a known key still applies when the roster is full.
    card(key(0), QStringLiteral("10.0.2.1"), QStringLiteral("renamed"));
    ASSERT_NE(client->roster().user(key(0)), nullptr);
    EXPECT_EQ(client->roster().user(key(0))->card.UserName, QStringLiteral("renamed"));
    bool stored = false;
    for (const TStoredUser &r : storedUsers())
        stored |= r.card.UserMac == key(0) && r.card.UserName == QStringLiteral("renamed");
    EXPECT_TRUE(stored);

    // Loading brings back no more than the cap, the own user always.
    client.reset();
    start(3);
    // 3 of the 5 stored peers and the own user: 4.
    EXPECT_EQ(client->roster().users().size(), 4);
    EXPECT_TRUE(client->roster().hasOwnCard());
    EXPECT_EQ(client->roster().ownCard().UserMac, kSelf);
}

TEST_F(RosterBounds, AddressLookUpAndDepartmentCountsFollowChanges)
{
    start(TRoster::kUserCap);
    const QString b = key(1), c = key(2);
    card(b, QStringLiteral("10.0.0.2"), QStringLiteral("b"), QStringLiteral("研发部"));
    card(c, QStringLiteral("10.0.0.3"), QStringLiteral("c"), QStringLiteral("研发部"));
    EXPECT_EQ(macAt(QStringLiteral("10.0.0.2")), b);
    EXPECT_EQ(macAt(QStringLiteral("10.0.0.1")), kSelf);
    EXPECT_EQ(client->roster().departmentCounts(), (QMap<QString, int>{{QStringLiteral("研发部"), 2}}));

    // Two users on one address: the one added last answers.
    card(b, QStringLiteral("10.0.0.3"), QStringLiteral("b"), QStringLiteral("销售部"));
    // B's old address no longer finds anyone.
    EXPECT_EQ(macAt(QStringLiteral("10.0.0.2")), QString());
    EXPECT_EQ(macAt(QStringLiteral("10.0.0.3")), c);
    EXPECT_EQ(client->roster().departmentCounts(),
              (QMap<QString, int>{{QStringLiteral("研发部"), 1}, {QStringLiteral("销售部"), 1}}));
    card(c, QStringLiteral("10.0.0.4"), QStringLiteral("c"), QStringLiteral("研发部"));
    EXPECT_EQ(macAt(QStringLiteral("10.0.0.3")), b);
    EXPECT_EQ(macAt(QStringLiteral("10.0.0.4")), c);

    // A user set offline is no longer counted in his department.
    EXPECT_TRUE(client->roster().MarkOffline(c));
    EXPECT_EQ(client->roster().departmentCounts(), (QMap<QString, int>{{QStringLiteral("销售部"), 1}}));
    // A refresh in which no card arrives leaves no department counted, B's included.
    client->roster().beginRefresh();
    client->roster().endRefresh();
    EXPECT_TRUE(client->roster().departmentCounts().isEmpty());
    // A card after the refresh brings C's department back.
    card(c, QStringLiteral("10.0.0.4"), QStringLiteral("c"), QStringLiteral("研发部"));
    EXPECT_EQ(client->roster().departmentCounts(), (QMap<QString, int>{{QStringLiteral("研发部"), 1}}));
}
