// SPDX-License-Identifier: GPL-3.0-or-later
// Group chat between three whole sessions on loopback addresses: who keeps a
// message, unread rows and the pending list, showing and marking read, new
// members, dropped groups and the length limit.
#include "loopbackhost.h"
#include "testsupport.h"

#include "common/datafolders.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/core/unreadqueue.h"
#include "files/core/filesendserver.h"
#include "files/core/publications.h"
#include "groups/core/groupchat.h"
#include "groups/core/groups.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "transport/core/udpobject.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace qor;

namespace {

const QStringList kMacs{QStringLiteral("AAAA00000001"), QStringLiteral("BBBB00000002"), QStringLiteral("CCCC00000003")};
const QStringList kNames{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
const TFontBlock kFont = TFontBlock::defaultBlock();

// 甲 on the data root's store, 乙 and 丙 on stores of their own. Broadcasts do
// not cross 127.0.x.y, so each session's send function hands a broadcast to
// all three engines (itself included, as a real broadcast comes back); a
// filter may drop a message on its way.
class GroupChatTest : public ::testing::Test {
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
    void meet(int subnet, quint16 filePort = 0)
    {
        ASSERT_TRUE(test::meetOnLoopback(
            hosts, dm, subnet, filePort, kMacs, kNames,
            {[this](int from, quint16 type) { sent[from].push_back(type); },
             [this](int from, int to, quint16 type) { return filter && filter(from, to, type); }}));
    }
    TQorClient &client(int i) { return *hosts[i].client; }
    TGroupChat &chat(int i) { return hosts[i].client->groupChat(); }
    const TGroupEntry *group(int i, const QString &id) { return client(i).roster().group(id); }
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
    // 甲 makes a group of the given hosts; every one of them holds it and
    // knows all its members.
    QString create(const QString &name, std::initializer_list<int> who, bool waitForMembers = true)
    {
        TGroups::NewGroup g;
        g.GroupID = client(0).groups().NewGroupNumber();
        g.GroupName = name;
        g.ownPwd = g.ownPwdConfirm = QStringLiteral("owner");
        g.adminPwd = g.adminPwdConfirm = QStringLiteral("admin");
        for (int i : who)
            g.members << kMacs[i];
        EXPECT_EQ(client(0).groups().CreateGroup(g), TGroups::CreateResult::Created);
        EXPECT_TRUE(test::waitUntil([&] {
            for (int i : who)
                if (!live(i, g.GroupID) || (waitForMembers && members(i, g.GroupID) != macs(who)))
                    return false;
            return true;
        }));
        return g.GroupID;
    }
    QList<TStoredMessage> unread(int i, const QString &id)
    {
        QList<TStoredMessage> rows;
        EXPECT_TRUE(hosts[i].dm->GetUnreadGroupMessages(id, rows));
        return rows;
    }
    QList<TStoredMessage> history(int i, const QString &id)
    {
        THistoryFilter f;
        f.key = id;
        QList<TStoredMessage> rows;
        EXPECT_TRUE(hosts[i].dm->GetGroupHistory(f, rows));
        return rows;
    }
    // A one-to-one chat from 甲 sent after a group message reaches 丙 after
    // it: once it is in, 丙 has handled the group message too.
    void flushTo2(const QString &text)
    {
        ASSERT_EQ(client(0).chat().SendText(kMacs[2], text, kFont), TChatService::SendResult::Sent);
        ASSERT_TRUE(test::waitUntil([&] {
            QList<TStoredMessage> rows;
            return hosts[2].dm->GetUnreadUserMessages(kMacs[0], rows) && !rows.isEmpty() &&
                   DecodeStored(rows.last().SendMsg) == text;
        }));
    }
    bool recentFirst(int i, const QString &id)
    {
        const QList<TRecentContact> &r = client(i).roster().recentContacts();
        return !r.isEmpty() && r.first().key == id && r.first().isGroup;
    }

    std::unique_ptr<test::TempDataRoot> root;
    TDMOperate dm;
    test::LoopbackHost hosts[3];
    std::vector<quint16> sent[3];
    Filter filter;
};

TEST_F(GroupChatTest, AMessageReachesTheMembersOnlyAndItsPicturesAreOfferedToThem)
{
    meet(181, 21112);
    const QString id = create(QStringLiteral("二人组"), {0, 1});

    const QString source = hosts[1].dir->filePath(QStringLiteral("shot.png"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("picture") == 7);
    f.close();
    const QString text = QStringLiteral("大家好") + kObjectMark + QStringLiteral("100000") + kObjectMark;
    const TPreparedContent prepared = PrepareForSending(
        text, [&](int code) { return code == 100000 ? source : QString(); }, kMacs[0], paths::sendFaceFolder(),
        QDateTime::currentDateTime());
    ASSERT_EQ(prepared.sentFiles.size(), 1);
    ASSERT_EQ(chat(0).SendChat(id, prepared, kFont), TGroupChat::SendResult::Sent);

    // The sender keeps it as sent and read, the member as received and unread.
    const QList<TStoredMessage> own = history(0, id);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].IsSend, 1);
    EXPECT_EQ(own[0].IsRead, 1);
    EXPECT_EQ(own[0].SendName, kNames[0]);
    EXPECT_TRUE(unread(0, id).isEmpty());
    EXPECT_TRUE(recentFirst(0, id));

    ASSERT_TRUE(test::waitUntil([&] { return unread(1, id).size() == 1; }));
    const TStoredMessage row = unread(1, id).first();
    EXPECT_EQ(row.IsSend, 0);
    EXPECT_EQ(row.SendName, kNames[0]);
    EXPECT_EQ(row.SendIP, hosts[0].ip);
    EXPECT_EQ(row.name, QStringLiteral("二人组"));
    EXPECT_EQ(DecodeStored(row.SendMsg), prepared.outgoing);
    EXPECT_TRUE(recentFirst(1, id));

    // 丙 holds no such group: nothing stored, nothing pending.
    flushTo2(QStringLiteral("之后"));
    EXPECT_EQ(group(2, id), nullptr);
    EXPECT_TRUE(history(2, id).isEmpty());
    EXPECT_EQ(client(2).chat().unread().entry(id), nullptr);

    // Members may fetch the picture, the non-member may not.
    const TPublications &pub = client(0).fileServer()->publications();
    const QString file = prepared.sentFiles.first();
    EXPECT_FALSE(pub.resolve(file, TPublications::Kind::File, hosts[1].ip).isEmpty());
    EXPECT_TRUE(pub.resolve(file, TPublications::Kind::File, hosts[2].ip).isEmpty());
}

TEST_F(GroupChatTest, UnreadMessagesArePendingUntilTheViewIsReadyThenShownAndMarkedRead)
{
    SysInfo.S_PopMsg = true;
    meet(182);
    const QString id = create(QStringLiteral("项目组"), {0, 1});
    QSignalSpy popups(&client(1).chat().unread(), &TUnreadQueue::popupRequested);
    for (const QString &t : {QStringLiteral("一"), QStringLiteral("二")})
        ASSERT_EQ(chat(0).SendText(id, t, kFont), TGroupChat::SendResult::Sent);
    ASSERT_TRUE(test::waitUntil([&] { return unread(1, id).size() == 2; }));
    const TPendingEntry *e = client(1).chat().unread().entry(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, 2);
    EXPECT_EQ(e->count, 2);
    EXPECT_EQ(e->displayName, QStringLiteral("项目组"));
    ASSERT_EQ(popups.size(), 2);
    EXPECT_EQ(popups[0][0].toString(), QStringLiteral("群消息"));
    // The pop-up names who wrote, not only the group.
    EXPECT_EQ(popups[0][1].toString(), QStringLiteral("\n\r甲（项目组）：\n\r\n\r 一"));

    // Opening takes it off the pending list; the rows show once the view is ready.
    TConversationModel *model = chat(1).OpenConversation(id);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(client(1).chat().unread().entry(id), nullptr);
    EXPECT_EQ(model->rowCount(), 0);
    chat(1).setViewReady(id);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->at(0).content, QStringLiteral("一"));
    EXPECT_EQ(model->at(1).content, QStringLiteral("二"));
    EXPECT_TRUE(model->at(0).fromPeer);
    EXPECT_EQ(model->at(0).senderName, kNames[0]);
    EXPECT_TRUE(unread(1, id).isEmpty());

    // With the view ready a new message is shown at once and never pending.
    QSignalSpy shown(&chat(1), &TGroupChat::messageShown);
    ASSERT_EQ(chat(0).SendText(id, QStringLiteral("三"), kFont), TGroupChat::SendResult::Sent);
    ASSERT_TRUE(test::waitUntil([&] { return model->rowCount() == 3; }));
    EXPECT_EQ(model->at(2).content, QStringLiteral("三"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0][0].toString(), id);
    EXPECT_TRUE(unread(1, id).isEmpty());
    EXPECT_EQ(client(1).chat().unread().entry(id), nullptr);
    EXPECT_EQ(popups.size(), 2);

    // The sender's own open conversation shows its message as its own.
    TConversationModel *mine = chat(0).OpenConversation(id);
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(chat(0).SendText(id, QStringLiteral("四"), kFont), TGroupChat::SendResult::Sent);
    ASSERT_EQ(mine->rowCount(), 1);
    EXPECT_FALSE(mine->at(0).fromPeer);
    EXPECT_EQ(mine->at(0).content, QStringLiteral("四"));
}

TEST_F(GroupChatTest, ASenderNotYetAMemberIsAddedBeforeHisMessageIsStored)
{
    meet(183);
    // 乙 and 丙 hear nothing of each other's joining.
    filter = [](int from, int to, quint16 type) {
        const bool apart = (from == 1 && to == 2) || (from == 2 && to == 1);
        return apart && (type == mtGroupJoined || type == mtGroupMember || type == mtUserInfo);
    };
    const QString id = create(QStringLiteral("项目组"), {0, 1, 2}, false);
    ASSERT_TRUE(test::waitUntil([&] { return members(1, id) == macs({0, 1}) && members(2, id) == macs({0, 2}); }));
    ASSERT_EQ(chat(2).SendText(id, QStringLiteral("我也在"), kFont), TGroupChat::SendResult::Sent);
    ASSERT_TRUE(test::waitUntil([&] { return unread(1, id).size() == 1; }));
    EXPECT_EQ(members(1, id), macs({0, 1, 2}));
    EXPECT_EQ(unread(1, id).first().SendName, kNames[2]);
}

TEST_F(GroupChatTest, ADroppedGroupRefusesToSendAndIgnoresWhatArrives)
{
    meet(184);
    const QString id = create(QStringLiteral("项目组"), {0, 1, 2});
    // A conversation opened before leaving stays, but cannot send.
    ASSERT_NE(chat(2).OpenConversation(id), nullptr);
    ASSERT_TRUE(client(2).groups().Leave(id));
    ASSERT_TRUE(test::waitUntil([&] { return !live(2, id) && members(0, id) == macs({0, 1}); }));
    sent[2].clear();
    EXPECT_EQ(chat(2).SendText(id, QStringLiteral("还在吗"), kFont), TGroupChat::SendResult::Dropped);
    EXPECT_TRUE(sent[2].empty());
    EXPECT_TRUE(history(2, id).isEmpty());
    chat(2).CloseConversation(id);
    EXPECT_EQ(chat(2).OpenConversation(id), nullptr);

    ASSERT_EQ(chat(0).SendText(id, QStringLiteral("散会"), kFont), TGroupChat::SendResult::Sent);
    ASSERT_TRUE(test::waitUntil([&] { return unread(1, id).size() == 1; }));
    flushTo2(QStringLiteral("之后"));
    EXPECT_TRUE(history(2, id).isEmpty());
    EXPECT_EQ(client(2).chat().unread().entry(id), nullptr);
    EXPECT_EQ(chat(2).SendText(QStringLiteral("9999"), QStringLiteral("x"), kFont),
              TGroupChat::SendResult::UnknownGroup);
}

TEST_F(GroupChatTest, AThousandBytesAreSentAndOneMoreIsRefused)
{
    meet(185);
    const QString id = create(QStringLiteral("项目组"), {0, 1});
    sent[0].clear();
    // Counted in GBK after trimming: 500 two-byte characters are the limit.
    const QString limit = QStringLiteral("  ") + QString(500, QChar(0x4E2D)) + QStringLiteral("\r\n");
    EXPECT_EQ(chat(0).SendText(id, limit, kFont), TGroupChat::SendResult::Sent);
    EXPECT_EQ(chat(0).SendText(id, QString(500, QChar(0x4E2D)) + QLatin1Char('a'), kFont),
              TGroupChat::SendResult::TooLong);
    EXPECT_EQ(chat(0).SendText(id, QString(1001, QLatin1Char('a')), kFont), TGroupChat::SendResult::TooLong);
    EXPECT_EQ(chat(0).SendText(id, QStringLiteral("  \r\n"), kFont), TGroupChat::SendResult::Empty);
    EXPECT_EQ(std::count(sent[0].begin(), sent[0].end(), quint16(mtGroupChat)), 1);
    EXPECT_EQ(history(0, id).size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return unread(1, id).size() == 1; }));
    EXPECT_EQ(DecodeStored(unread(1, id).first().SendMsg).trimmed(), QString(500, QChar(0x4E2D)));
}

} // namespace
