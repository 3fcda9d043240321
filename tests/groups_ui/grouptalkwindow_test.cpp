// SPDX-License-Identifier: GPL-3.0-or-later
// The group chat window: what it shows of the group, its member list as the
// roster changes, its send rules, the pending list it takes over, and its end
// when the group is left.
#include "groupsuifixture.h"

#include "conversations/core/chatservice.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/core/unreadqueue.h"
#include "conversations/ui/historypanel.h"
#include "groups/core/groupchat.h"
#include "groups/core/groups.h"
#include "groups/ui/groupchatwindows.h"
#include "groups/ui/grouptalkwindow.h"
#include "peers/core/peerrecords.h"
#include "widgets/balloonhint.h"
#include "widgets/chatinputbox.h"
#include "widgets/headimages.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace qor;
using namespace qor::test;

namespace {

// The one group every test here works on; the fixture's SetUp creates it with makeGroup and adds B
// to it.
const QString kG1 = QStringLiteral("G1");

// Starts each test with group G1 held by the local user, B as a second member, and a window
// registry. open() goes through that registry, which keeps one window per group.
class GroupTalkWindowTest : public GroupsUiFixture {
protected:
    void SetUp() override
    {
        GroupsUiFixture::SetUp();
        // The head images are built before the registry because TGroupChatWindows is given a
        // reference to them. TearDown frees the two in the reverse order.
        heads = std::make_unique<THeadImages>(client->heads());
        windows = std::make_unique<TGroupChatWindows>(*client, *heads);
        card = makeGroup(kG1, QStringLiteral("项目组"));
        // Accepting B's member card gives the member list two rows (own and B) before any test
        // runs. C stays outside the group, which MemberListFollowsTheRoster relies on to see a row
        // being added.
        ASSERT_TRUE(client->groups().AcceptMemberCard(kB, card));
        // Drops whatever the setup sent, so that sentOf counts only what the test itself causes.
        sent.clear();
    }
    void TearDown() override
    {
        // The registry goes first because it holds a reference to heads. Both go before the base
        // TearDown frees the client they refer to.
        windows.reset();
        heads.reset();
        GroupsUiFixture::TearDown();
    }
    TfrmGroupTalk *open()
    {
        // The registry can return null, as it does after the group is left. Only a real window is
        // shown and waited on, so the view is ready before any test inspects it.
        TfrmGroupTalk *w = windows->OpenGroupChatWindow(kG1);
        if (w) {
            w->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        return w;
    }
    void groupChatFrom(const QString &mac, const QString &ip, const QString &text)
    {
        // Builds an mtGroupChat message from mac/ip with the group id in the extra field and
        // dispatches it through the router, as if it came off the network.
        client->router().Dispatch(message(mtGroupChat, mac, ip, text, nullptr, kG1));
    }
    QStringList memberRows(TfrmGroupTalk *w) const
    {
        auto *list = child<QTreeWidget>(w, "lvGroupList");
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *r = list->topLevelItem(i);
            rows << r->text(0) + QLatin1Char('|') + r->text(1) + QLatin1Char('|') + r->text(2);
        }
        return rows;
    }
    static QString shownBalloon(TfrmGroupTalk *w)
    {
        // Returns an empty string when the balloon is absent or hidden, so "no balloon" is checked
        // by comparing against an empty QString.
        auto *b = w->findChild<TUserHintWindow *>();
        return b && b->isVisible() ? b->text() : QString();
    }
    // Counts G1's rows that the store still marks unread. A failing query is reported, but the
    // size is still returned (0 for an empty list).
    int unreadRows()
    {
        QList<TStoredMessage> rows;
        EXPECT_TRUE(dm.GetUnreadGroupMessages(kG1, rows));
        return int(rows.size());
    }

    std::unique_ptr<THeadImages> heads;
    std::unique_ptr<TGroupChatWindows> windows;
    TGroupCard card;
};

TEST_F(GroupTalkWindowTest, OpensOnTheGroupAndTakesOverItsUnreadMessages)
{
    // The message arrives before any window exists, so it goes to the unread queue with kind 2,
    // the kind checked below for group entries.
    groupChatFrom(kB, kBIp, QStringLiteral("早上好"));
    ASSERT_NE(client->chat().unread().entry(kG1), nullptr);
    EXPECT_EQ(client->chat().unread().entry(kG1)->kind, 2);

    TfrmGroupTalk *w = open();
    ASSERT_NE(w, nullptr);
    // The caption is the group name, two spaces, then "群(" + id + ")".
    EXPECT_EQ(w->windowTitle(), QStringLiteral("项目组  群(G1)"));
    EXPECT_EQ(child<QPlainTextEdit>(w, "memGroupNote")->toPlainText(), QStringLiteral("公告"));
    EXPECT_TRUE(child<QPlainTextEdit>(w, "memGroupNote")->isReadOnly());
    EXPECT_EQ(memberRows(w), QStringList({client->roster().ownCard().UserName + QStringLiteral("|10.0.0.1|mypc"),
                                          QStringLiteral("张三|10.0.0.2|张三-pc")}));
    // The queued message is shown once the view is ready, and is read from then on.
    EXPECT_EQ(client->chat().unread().entry(kG1), nullptr);
    // The conversation model exists only while the window is open; the end of this test checks it
    // is freed on close.
    TConversationModel *model = client->groupChat().conversation(kG1);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(unreadRows(), 0);
    // One window per group; a second opening brings the same one.
    EXPECT_EQ(windows->OpenGroupChatWindow(kG1), w);
    // Messages while the window is open are shown when the loop turns, a burst at once, never queued.
    QSignalSpy shown(&client->groupChat(), &TGroupChat::messageShown);
    // Two messages are dispatched back to back. waitUntil turns the event loop until both rows
    // land (1 queued + 2 = 3), and the spy sees one messageShown for the pair.
    groupChatFrom(kB, kBIp, QStringLiteral("开会了"));
    groupChatFrom(kB, kBIp, QStringLiteral("三楼"));
    EXPECT_TRUE(waitUntil([&] { return model->rowCount() == 3; }));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(unreadRows(), 0);
    EXPECT_EQ(client->chat().unread().entry(kG1), nullptr);

    // Details edited elsewhere reach the caption and the announcement.
    TGroupCard edited = card;
    edited.GroupName = QStringLiteral("新项目组");
    edited.GroupNote = QStringLiteral("周五发布");
    // The window follows the roster change at once; the checks below run without turning the event
    // loop.
    client->roster().setGroupCard(edited);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("新项目组  群(G1)"));
    EXPECT_EQ(child<QPlainTextEdit>(w, "memGroupNote")->toPlainText(), QStringLiteral("周五发布"));

    // Closing frees the window and the conversation.
    QSignalSpy destroyed(w, &QObject::destroyed);
    w->close();
    // close() only schedules deletion. Flushing DeferredDelete events runs it now, so destroyed
    // has fired before the count is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(destroyed.count(), 1);
    EXPECT_EQ(windows->window(kG1), nullptr);
    EXPECT_EQ(client->groupChat().conversation(kG1), nullptr);
}

TEST_F(GroupTalkWindowTest, MemberListFollowsTheRoster)
{
    TfrmGroupTalk *w = open();
    ASSERT_NE(w, nullptr);
    TConversationModel *model = client->groupChat().conversation(kG1);
    // A colleague not yet listed who talks in the group is listed before his message shows.
    int rowsWhenShown = -1;
    // Records the member-row count at the moment the message row is inserted. A count of 3 (own,
    // B, C) proves C was listed before his message showed.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, w, [&] { rowsWhenShown = int(memberRows(w).size()); });
    groupChatFrom(kC, kCIp, QStringLiteral("我也在"));
    // An assert, because rowsWhenShown stays -1 if the message never shows.
    ASSERT_TRUE(waitUntil([&] { return rowsWhenShown >= 0; }));
    EXPECT_EQ(rowsWhenShown, 3);
    EXPECT_TRUE(memberRows(w).contains(QStringLiteral("李四|10.0.0.3|李四-pc")));

    // A changed card changes the row; a removed member loses it.
    TUserCard changed = client->roster().user(kB)->card;
    changed.UserName = QStringLiteral("张三丰");
    changed.UserIP = QStringLiteral("10.0.0.22");
    // The new card keeps B's mac, so the same row is updated: name and IP change, and the host
    // name stays.
    client->roster().ApplyUserCard(changed, changed.UserIP);
    EXPECT_TRUE(memberRows(w).contains(QStringLiteral("张三丰|10.0.0.22|张三-pc")));
    // Removing C leaves the own row and B's row, hence the size of 2.
    ASSERT_TRUE(client->roster().removeMember(kG1, kC));
    EXPECT_EQ(memberRows(w).size(), 2);

    // A double click opens a colleague's chat; one's own row does nothing.
    QSignalSpy chats(windows.get(), &TGroupChatWindows::chatRequested);
    auto *list = child<QTreeWidget>(w, "lvGroupList");
    // Every row is double-clicked, but only B's row emits chatRequested; the own row emits
    // nothing. That gives exactly one signal, carrying B's mac.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        emit list->itemDoubleClicked(list->topLevelItem(i), 0);
    ASSERT_EQ(chats.count(), 1);
    EXPECT_EQ(chats.at(0).at(0).toString(), kB);
}

TEST_F(GroupTalkWindowTest, SendRules)
{
    struct Case {
        const char *what;
        QString typed;
        bool sends;
        QString balloon;
        // A send empties the box (0); a refused send keeps all the typed characters.
        int keptChars; // what the input box holds afterwards
    };
    const QString han500 = QString(500, QChar(0x4E2D)); // 1,000 bytes
    const QString han600 = QString(600, QChar(0x4E2D)); // 1,200 bytes
    // The 500-character text goes out; the 600-character one is refused with the too-long balloon
    // and stays in the box. Three spaces count as empty and stay. The 900 'a's are cut by the box
    // while typing and then sent.
    const Case cases[] = {
        {"1,000 bytes", han500, true, QString(), 0},
        {"600 Chinese characters", han600, false, QStringLiteral("消息内容过长，请分多次发送！"), 600},
        {"blank", QStringLiteral("   "), false, QStringLiteral("消息内容不能为空！"), 3},
        {"900 typed, 800 taken", QString(900, QLatin1Char('a')), true, QString(), 0},
    };
    TfrmGroupTalk *w = open();
    ASSERT_NE(w, nullptr);
    auto *box = child<TChatInputBox>(w, "edtSendMsg");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        // Hides the previous case's balloon so it cannot be mistaken for this case's result.
        w->findChild<TUserHintWindow *>()->HideBalloon();
        box->clear();
        box->setFocus();
        typeText(box, c.typed);
        // The box drops keys past kMaxTypedChars, so its length never exceeds the cap, whatever
        // was typed.
        EXPECT_LE(box->length(), TfrmGroupTalk::kMaxTypedChars);
        child<QPushButton>(w, "btnSend")->click();
        const auto chats = sentOf(mtGroupChat);
        // An assert, so chats[0] is never read when nothing was sent.
        ASSERT_EQ(chats.size(), c.sends ? 1u : 0u);
        if (c.sends) {
            EXPECT_EQ(chats[0].extraKey, kG1);
            // left() returns short texts whole and cuts the 900-character case to the length the
            // box kept.
            EXPECT_EQ(chats[0].text, c.typed.left(TfrmGroupTalk::kMaxTypedChars));
        }
        EXPECT_EQ(shownBalloon(w), c.balloon);
        EXPECT_EQ(box->length(), c.keptChars);
    }
}

TEST_F(GroupTalkWindowTest, LeavingClosesTheWindowAndALeftGroupCannotBeTalkedTo)
{
    // A window held on its own (as if the leave reached it before its registry): sending is refused.
    auto *loose = new TfrmGroupTalk(*client, *heads, kG1, nullptr);
    // Delete-on-close is turned off so this window survives being shown; the test deletes it
    // itself at the end.
    loose->setAttribute(Qt::WA_DeleteOnClose, false);
    TfrmGroupTalk *w = open();
    ASSERT_NE(w, nullptr);
    QSignalSpy destroyed(w, &QObject::destroyed);
    // The own leave message coming back from self ends the registered window through deferred
    // deletion. From then on the registry refuses to open G1.
    client->router().Dispatch(message(mtGroupLeave, kSelf, kSelfIp, QString(), nullptr, kG1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(destroyed.count(), 1);
    EXPECT_EQ(windows->OpenGroupChatWindow(kG1), nullptr);

    // The loose window still points at G1. Sending from it shows the already-left balloon and
    // records no mtGroupChat.
    loose->show();
    sent.clear();
    typeText(loose->findChild<TChatInputBox *>(QStringLiteral("edtSendMsg")), QStringLiteral("还在吗"));
    loose->findChild<QPushButton *>(QStringLiteral("btnSend"))->click();
    EXPECT_EQ(shownBalloon(loose), QStringLiteral("你已退出该群，不能发送消息！"));
    EXPECT_TRUE(sentOf(mtGroupChat).empty());
    delete loose;
}

TEST_F(GroupTalkWindowTest, HistoryPanelShowsTodaysGroupMessages)
{
    // Sending before the window opens leaves one stored row dated today, which the history panel
    // then shows.
    client->groupChat().SendText(kG1, QStringLiteral("今天的记录"), TFontBlock::defaultBlock());
    TfrmGroupTalk *w = open();
    ASSERT_NE(w, nullptr);
    // The width is captured before the toggle, to measure the swap of side panels.
    const int width = w->width();
    child<QToolButton>(w, "btnTalkHistory")->click();
    EXPECT_TRUE(w->historyPanelShown());
    EXPECT_TRUE(child<QWidget>(w, "pnlHistory")->isVisible());
    EXPECT_FALSE(child<QWidget>(w, "pnlGroup")->isVisible());
    // pnlGroup is hidden and pnlHistory shown, so the window grows by the history panel's width
    // minus the side panel's width.
    EXPECT_EQ(w->width(), width + THistoryPanel::kWidth - TfrmGroupTalk::kSidePanelWidth);
    // One stored row fits on one page, hence "1 of 1".
    EXPECT_EQ(child<QLabel>(w, "lbPage")->text(), QStringLiteral("第1页/共1页"));
    EXPECT_EQ(w->historyPanel().history().pageModel().rowCount(), 1);
}

TEST_F(GroupTalkWindowTest, PendingListAtStartHoldsHeldGroupsOnly)
{
    makeGroup(QStringLiteral("G2"), QStringLiteral("已退群"));
    const TDateTime now = TDateTime::now();
    // Each group gets one stored message from B. G2's row is there to check that a dropped group
    // is skipped.
    for (const char *id : {"G1", "G2"})
        ASSERT_TRUE(dm.AddGroupMessage(QStringLiteral("张三"), kBIp, QStringLiteral("x"), QLatin1String(id),
                                       QStringLiteral("hello"), TFontBlock::defaultBlock(), now, 0, 0, 0));
    // Leaving is the own leave message coming back.
    client->router().Dispatch(message(mtGroupLeave, kSelf, kSelfIp, QString(), nullptr, QStringLiteral("G2")));
    // The own leave sets dropped on G2 while keeping its entry in the roster.
    ASSERT_TRUE(client->roster().group(QStringLiteral("G2"))->dropped);
    // Rebuilds the pending list from the store. The queued G1 entry carries the held card's name,
    // and dropped G2 gets no entry.
    client->chat().unread().QueueAllUnread(dm);
    const TPendingEntry *e = client->chat().unread().entry(kG1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, 2);
    EXPECT_EQ(e->displayName, QStringLiteral("项目组")); // the held group's name, not the stored one
    EXPECT_EQ(client->chat().unread().entry(QStringLiteral("G2")), nullptr);
}

} // namespace
