// SPDX-License-Identifier: GPL-3.0-or-later
// One message, one set of offers or a shake sent to several colleagues at
// once, between whole sessions on loopback addresses.
#include "loopbackhost.h"
#include "testsupport.h"

#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "conversations/core/fileoffers.h"
#include "conversations/core/groupsend.h"
#include "conversations/core/unreadqueue.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;

namespace {

const QString kA = QStringLiteral("AAAA00000001");
const QStringList kPeers{QStringLiteral("BBBB00000002"), QStringLiteral("CCCC00000003"),
                         QStringLiteral("DDDD00000004")};
const QStringList kNames{QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")};

// 甲 on the data root's store sends; 乙, 丙, 丁 on stores of their own
// receive. Broadcasts do not cross 127.0.0.x: each recipient's broadcast
// address is 甲's, and 甲 answers each of them directly.
class GroupSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<test::TempDataRoot>();
        ASSERT_TRUE(test::openFreshStore(dm));
    }
    // Every test on addresses of its own (ctest runs them side by side).
    void meet(int subnet)
    {
        const auto address = [subnet](int host) { return QStringLiteral("127.0.%1.%2").arg(subnet).arg(host); };
        a.dm = &dm;
        a.ip = address(1);
        a.peerIp = address(2);
        a.mac = kA;
        a.name = QStringLiteral("甲");
        ASSERT_TRUE(a.start(0));
        for (int i = 0; i < 3; ++i) {
            auto &r = recipients[i];
            ASSERT_TRUE(r.makeOwnStore());
            r.ip = address(i + 2);
            r.peerIp = a.ip;
            r.mac = kPeers[i];
            r.name = kNames[i];
            ASSERT_TRUE(r.start(0));
            r.client->presence().BroadcastPresence(mtOnline, true);
        }
        ASSERT_TRUE(test::waitUntil([&] {
            for (auto &r : recipients) {
                const TUserObject *known = a.client->roster().user(r.mac);
                const TUserObject *knows = r.client->roster().user(kA);
                if (!known || !known->online || !knows || !knows->online)
                    return false;
            }
            return true;
        }));
    }
    void TearDown() override
    {
        for (auto &r : recipients)
            r.client.reset();
        a.client.reset();
        SysInfo = TQorSysInfo();
    }
    TGroupSend &group() { return a.client->groupSend(); }
    // What 甲's store holds of the conversation with mac, read or not.
    QStringList history(const QString &mac)
    {
        THistoryFilter f;
        f.key = mac;
        QList<TStoredMessage> rows, unread;
        EXPECT_TRUE(dm.GetUserHistory(f, rows));
        EXPECT_TRUE(dm.GetUnreadUserMessages(mac, unread));
        QStringList out;
        for (const TStoredMessage &r : rows + unread)
            out << DecodeStored(r.SendMsg);
        out.sort();
        return out;
    }

    std::unique_ptr<test::TempDataRoot> root;
    TDMOperate dm;
    test::LoopbackHost a;
    test::LoopbackHost recipients[3];
};

TEST_F(GroupSendTest, OffersAndTextReachEachRecipientOnceWithOneHistoryEntryEach)
{
    ASSERT_NO_FATAL_FAILURE(meet(71));
    QTemporaryDir files;
    QList<TFileOffers::Item> items;
    for (const QString &n : {QStringLiteral("one.txt"), QStringLiteral("two.txt")}) {
        QFile f(files.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
        f.close();
        TFileOffers::Item item;
        ASSERT_EQ(TFileOffers::CheckAdd(items, f.fileName(), &item), TFileOffers::AddResult::Added);
        items << item;
    }
    std::vector<std::unique_ptr<QSignalSpy>> offerSpies, chatSpies;
    for (auto &r : recipients) {
        offerSpies.push_back(std::make_unique<QSignalSpy>(&r.client->offers(), &TFileOffers::offersArrived));
        chatSpies.push_back(std::make_unique<QSignalSpy>(&r.client->chat(), &TChatService::chatReceived));
    }

    EXPECT_TRUE(group().SendOffers(kPeers, items));
    EXPECT_EQ(group().lastDelivered(), 3);
    EXPECT_TRUE(group().SendText(kPeers, QStringLiteral("大家好"), TFontBlock::defaultBlock()));
    EXPECT_EQ(group().lastDelivered(), 3);
    // Nothing to send is no send.
    EXPECT_FALSE(group().SendOffers(kPeers, {}));
    EXPECT_FALSE(group().SendText(kPeers, QStringLiteral("  "), TFontBlock::defaultBlock()));

    ASSERT_TRUE(test::waitUntil([&] {
        for (size_t i = 0; i < 3; ++i)
            if (offerSpies[i]->size() < 1 || chatSpies[i]->size() < 1)
                return false;
        return true;
    }));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kNames[i].toStdString());
        ASSERT_EQ(offerSpies[i]->size(), 1);
        EXPECT_EQ(offerSpies[i]->at(0).at(0).toString(), kA);
        EXPECT_EQ(offerSpies[i]->at(0).at(1).toInt(), 2);
        EXPECT_EQ(recipients[i].client->offers().offers(kA).size(), 2);
        ASSERT_EQ(chatSpies[i]->size(), 1);
        EXPECT_EQ(chatSpies[i]->at(0).at(3).toString(), QStringLiteral("大家好"));
        EXPECT_EQ(history(kPeers[i]),
                  (QStringList{QStringLiteral("大家好"),
                               QStringLiteral("消息：你给 ") + kNames[i] + QStringLiteral(" 发送了2个文件(夹) ")}));
    }
    // What 甲 sent is read history: nobody blinks or pops up on 甲's side for it.
    for (const QString &mac : kPeers) {
        QList<TStoredMessage> unread;
        EXPECT_TRUE(dm.GetUnreadUserMessages(mac, unread));
        EXPECT_TRUE(unread.isEmpty()) << mac.toStdString();
    }
    EXPECT_TRUE(a.client->chat().unread().isEmpty());
}

TEST_F(GroupSendTest, ASecondShakeWithinTheLockIsRefusedUntilTheTimerEnds)
{
    ASSERT_NO_FATAL_FAILURE(meet(72));
    SysInfo.S_IsShake = true;
    std::vector<std::unique_ptr<QSignalSpy>> shakes;
    for (auto &r : recipients)
        shakes.push_back(std::make_unique<QSignalSpy>(&r.client->chat(), &TChatService::shakeArrived));
    const QStringList two = kPeers.mid(0, 2);

    EXPECT_EQ(group().SendShake(two), TGroupSend::ShakeResult::Sent);
    EXPECT_EQ(group().lastDelivered(), 2);
    EXPECT_TRUE(group().shakeLocked());
    EXPECT_EQ(group().SendShake(two), TGroupSend::ShakeResult::Locked);
    EXPECT_EQ(group().lastDelivered(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return shakes[0]->size() == 1 && shakes[1]->size() == 1; }));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(history(kPeers[i]),
                  QStringList(QStringLiteral("消息：你给 ") + kNames[i] + QStringLiteral(" 发送了一个闪屏振动")));
    EXPECT_TRUE(history(kPeers[2]).isEmpty());

    // The lock is the group's own: a one-to-one shake to the same colleague is not held by it.
    EXPECT_EQ(a.client->chat().SendShake(kPeers[0]), TChatService::ShakeResult::Sent);
    // Once the timer ends (shortened here), the next group shake goes out.
    group().setShakeLockMs(1);
    ASSERT_TRUE(test::waitUntil([&] { return !group().shakeLocked(); }));
    EXPECT_EQ(group().SendShake({kPeers[2]}), TGroupSend::ShakeResult::Sent);
    ASSERT_TRUE(test::waitUntil([&] { return shakes[2]->size() == 1; }));
    EXPECT_EQ(shakes[1]->size(), 1);
}

} // namespace
