// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/ui/msgmanage.h"

#include "conversations/core/content.h"
#include "conversations/ui/conversationview.h"
#include "history/core/messagehistory.h"
#include "store/rowset.h"
#include "store/sqlconnection.h"
#include "talkfixture.h"
#include "transport/core/udpobject.h"

#include <QAction>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

using namespace qor;

namespace {

// Drives the history manager window TFrm_MsgManage through its widgets. The fixture stores Bob's
// card, one group, 61 alternating one-to-one messages and one group message. It then builds a
// quiet client session on that store and opens the window on it. Tests click tree nodes, page
// buttons, filter fields, delete buttons and menu actions found by object name. They read back the
// page label, the title and the number of rows the conversation view shows. Message boxes and the
// file dialog are answered in advance through test helpers.
const QString kSelf = QStringLiteral("AAAAAAAAAAAA");
const QString kBob = QStringLiteral("BBBBBBBBBBBB");
const QDateTime kStart(QDate(2024, 3, 9), QTime(9, 0));

class MsgManage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::openFreshStore(dm));
        TUserCard bob;
        bob.UserMac = kBob;
        bob.UserName = QStringLiteral("Bob(销售)");
        bob.UserGroup = QStringLiteral("销售部");
        bob.UserHead = QStringLiteral("7");
        bob.UserIP = QStringLiteral("10.0.0.2");
        bob.UserPCName = QStringLiteral("bobpc");
        ASSERT_TRUE(dm.SaveUser(bob, {}, false));
        TGroupCard g;
        g.GroupID = QStringLiteral("G1");
        g.GroupName = QStringLiteral("项目组");
        g.CreateComputer = g.CreateName = g.EditComputer = QStringLiteral("pc");
        g.GroupOwnPWD = g.GroupAdminPWD = QStringLiteral("1");
        ASSERT_TRUE(dm.SaveGroup(g));
        Transaction tx(dm.connection());
        // Even i are sent by "Me" with direction flag 1, and odd i by Bob with 0. The messages are
        // a minute apart, and the group message falls thirty seconds after the start.
        for (int i = 0; i < 61; ++i)
            ASSERT_TRUE(dm.AddUserMessage(i % 2 ? QStringLiteral("Bob(销售)") : QStringLiteral("Me"),
                                          QStringLiteral("10.0.0.2"), QStringLiteral("Me"), kBob,
                                          EncodeStored(QStringLiteral("m%1").arg(i)), TFontBlock(),
                                          TDateTime::fromDateTime(kStart.addSecs(60 * i)), 0, 1, i % 2 ? 0 : 1));
        ASSERT_TRUE(dm.AddGroupMessage(QStringLiteral("Carol"), QStringLiteral("10.0.0.3"), QStringLiteral("项目组"),
                                       QStringLiteral("G1"), EncodeStored(QStringLiteral("m-group")), TFontBlock(),
                                       TDateTime::fromDateTime(kStart.addSecs(30)), 0, 1, 0));
        ASSERT_TRUE(tx.commit());
        // The roster is loaded before the head images and window are built from the session.
        // Because the window is declared last, it is destroyed first.
        session = test::quietSession(dm, kSelf);
        session->loadRoster();
        heads = std::make_unique<THeadImages>(session->heads());
        window = std::make_unique<TFrm_MsgManage>(*session, *heads);
    }

    template <typename T> T *child(const char *name) { return window->findChild<T *>(QLatin1String(name)); }
    QString label() { return child<QLabel>("Lbl_Page")->text(); }
    QString title() { return child<QLabel>("lbMsgInfo")->text(); }
    // Gives the number of rows the conversation view currently displays.
    int shown() { return child<TConversationView>("WebBrowser")->shownRows(); }

    void press(const QString &text)
    {
        auto *tree = child<QTreeWidget>("tvList");
        // Exactly one match is required, so a duplicated label fails the test instead of being
        // clicked. The parent is expanded and the item scrolled into view so that its visual
        // rectangle is valid for the click at its centre.
        const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        if (found.first()->parent())
            found.first()->parent()->setExpanded(true);
        tree->scrollToItem(found.first());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.first()).center());
    }

    test::TempDataRoot root;
    TDMOperate dm;
    std::unique_ptr<TQorClient> session;
    std::unique_ptr<THeadImages> heads;
    std::unique_ptr<TFrm_MsgManage> window;
};

TEST_F(MsgManage, TreeNodesOpenConversationsAndPageButtonsPage)
{
    window->showManager();
    auto *tree = child<QTreeWidget>("tvList");
    QStringList top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        top << tree->topLevelItem(i)->text(0);
    // The own card is a row of the users too; it has no department.
    EXPECT_EQ(top,
              (QStringList{QStringLiteral("未分组"), QStringLiteral("销售部"), QStringLiteral("----------------------"),
                           QStringLiteral("我的群"), QStringLiteral("已删除的群")}));
    // Before any node is pressed, the view is empty.
    EXPECT_EQ(label(), QStringLiteral("第0页/共0页"));

    press(QStringLiteral("Bob(销售)"));
    EXPECT_EQ(title(), QStringLiteral("  与 [Bob(销售)] 的聊天记录"));
    EXPECT_EQ(label(), QStringLiteral("第3页/共3页"));
    EXPECT_EQ(shown(), 1);
    struct Step {
        const char *button;
        const char *label;
        int rows;
    };
    // The steps show that btnLast moves back a page and btnNext moves forward, each stopping at an
    // edge. btnBof and btnEof jump to the first and last page.
    const Step steps[] = {{"btnNext", "第3页/共3页", 1},  {"btnLast", "第2页/共3页", 30}, {"btnBof", "第1页/共3页", 30},
                          {"btnLast", "第1页/共3页", 30}, {"btnNext", "第2页/共3页", 30}, {"btnEof", "第3页/共3页", 1}};
    for (const Step &s : steps) {
        QTest::mouseClick(child<QToolButton>(s.button), Qt::LeftButton);
        EXPECT_EQ(label(), QString::fromUtf8(s.label)) << s.button;
        EXPECT_EQ(shown(), s.rows) << s.button;
    }
    press(QStringLiteral("项目组"));
    EXPECT_EQ(title(), QStringLiteral("  在 [项目组] 群的聊天记录"));
    EXPECT_EQ(label(), QStringLiteral("第1页/共1页"));
    EXPECT_EQ(shown(), 1);
    press(QStringLiteral("----------------------"));
    // The separator row cannot become the current item.
    EXPECT_EQ(tree->currentItem(), nullptr);
}

TEST_F(MsgManage, AChatWindowOpensItsConversationAndClosingHides)
{
    ASSERT_EQ(TFrm_MsgManage::instance(), window.get());
    // ShowFor shows the window, opens the conversation by key and name, and selects the matching
    // tree node. The last argument says whether the key is a group.
    TFrm_MsgManage::ShowFor(kBob, QStringLiteral("Bob(销售)"), false);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(title(), QStringLiteral("  与 [Bob(销售)] 的聊天记录"));
    EXPECT_EQ(label(), QStringLiteral("第3页/共3页"));
    ASSERT_NE(child<QTreeWidget>("tvList")->currentItem(), nullptr);
    EXPECT_EQ(child<QTreeWidget>("tvList")->currentItem()->text(0), QStringLiteral("Bob(销售)"));
    // Closing only hides the window, and the same instance is shown again below.
    QTest::mouseClick(child<QPushButton>("But_Close"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    TFrm_MsgManage::ShowFor(QStringLiteral("G1"), QStringLiteral("项目组"), true);
    EXPECT_EQ(title(), QStringLiteral("  在 [项目组] 群的聊天记录"));
    // Pressing Escape in the tree also hides the window.
    QTest::keyClick(child<QTreeWidget>("tvList"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // Shown again from the main menu: an empty view.
    window->showManager();
    EXPECT_EQ(title(), QString());
    EXPECT_EQ(label(), QStringLiteral("第0页/共0页"));
}

TEST_F(MsgManage, SearchFromTheFilterBarAndBeginAfterEnd)
{
    window->showManager();
    child<QDateEdit>("Dte_BeginDate")->setDate(kStart.date());
    child<QTimeEdit>("Dte_BeginTime")->setTime(QTime(9, 0));
    child<QDateEdit>("Dte_EndDate")->setDate(kStart.date());
    child<QTimeEdit>("Dte_EndTime")->setTime(QTime(9, 1));
    QTest::mouseClick(child<QPushButton>("btn_Select"), Qt::LeftButton);
    // m0, m1 and the group message at 09:00:30.
    EXPECT_EQ(title(), QStringLiteral("  搜索到3条记录"));
    EXPECT_EQ(label(), QStringLiteral("第1页/共1页"));
    auto *msg = child<QLineEdit>("Edt_Msg");
    msg->setText(QStringLiteral("group"));
    // Pressing Return in the text field runs the search too. It is now narrowed to the group
    // message, whose sender carries the group prefix.
    QTest::keyClick(msg, Qt::Key_Return);
    EXPECT_EQ(title(), QStringLiteral("  搜索到1条记录"));
    EXPECT_TRUE(child<TConversationView>("WebBrowser")->toPlainText().contains(QStringLiteral("群[项目组]")));

    // The begin time is set one second past the end time. The search is refused through a message
    // box, and the previous result and title stay.
    child<QTimeEdit>("Dte_BeginTime")->setTime(QTime(9, 1, 1));
    QString text;
    test::answerMessageBox(true, &text);
    QTest::mouseClick(child<QPushButton>("btn_Select"), Qt::LeftButton);
    EXPECT_EQ(text, QStringLiteral("开始时间不能大于结束时间，请重新输入！"));
    EXPECT_EQ(title(), QStringLiteral("  搜索到1条记录"));
}

TEST_F(MsgManage, DeleteAndExportFromTheButtonsAndMenu)
{
    TFrm_MsgManage::ShowFor(kBob, QStringLiteral("Bob(销售)"), false);
    // The page shown (one row) goes; page 2 of 2 follows.
    QTest::mouseClick(child<QPushButton>("btn_DeletePage"), Qt::LeftButton);
    // The page shown held only m60, so 60 rows remain on two pages and the view moves to page 2.
    EXPECT_EQ(label(), QStringLiteral("第2页/共2页"));
    EXPECT_EQ(shown(), 30);

    const QString file = root.file(QStringLiteral("bob"));
    // The dialog returns a path without an extension, so the export adds ".txt". The export runs
    // in the background, and the test waits for the file to appear.
    test::answerFileDialog(file);
    child<QAction>("N4")->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(file + QStringLiteral(".txt")); }, 10000));
    QFile f(file + QStringLiteral(".txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Sixty messages of three lines each (header, body, blank), plus the empty piece after the
    // final newline, give 181 entries. The body of message k sits at entry 3k+1.
    ASSERT_EQ(lines.size(), 60 * 3 + 1);
    EXPECT_EQ(lines.at(0), QStringLiteral("Me　2024-03-09 09:00:00"));
    EXPECT_EQ(lines.at(1), QStringLiteral("m0"));
    EXPECT_EQ(lines.at(3 * 59 + 1), QStringLiteral("m59"));

    // "删除全部页" asks once; Cancel keeps every page.
    QString question;
    // Answering No starts no deletion and leaves the view unchanged. The question names the page
    // count.
    test::answerMessageBox(false, &question);
    QTest::mouseClick(child<QPushButton>("btn_DeleteAll"), Qt::LeftButton);
    EXPECT_EQ(question, QStringLiteral("确定删除全部2页消息记录？删除后不能恢复。"));
    EXPECT_FALSE(session->history().deleting());
    EXPECT_EQ(shown(), 30);

    // Every page goes in the background behind a progress dialog.
    test::answerMessageBox(true);
    // The menu action triggers the same delete-all as the button.
    child<QAction>("nDeleteAll")->trigger();
    auto *progress = child<QProgressDialog>("dlgDeleteProgress");
    EXPECT_TRUE(progress->isVisible());
    // The progress dialog closes when the background deletion ends. Bob's rows are then gone, but
    // the group message stays.
    ASSERT_TRUE(test::waitUntil([&] { return !progress->isVisible(); }, 10000));
    EXPECT_EQ(label(), QStringLiteral("第0页/共0页"));
    EXPECT_EQ(shown(), 0);
    int left = -1;
    dm.CountUserHistory(THistoryFilter::fromTexts({}, kBob, {}, {}, {}), left);
    EXPECT_EQ(left, 0);
    int group = 0;
    dm.CountGroupHistory(THistoryFilter::fromTexts({}, QStringLiteral("G1"), {}, {}, {}), group);
    EXPECT_EQ(group, 1);
}

// Chats that arrive while every page is being deleted wait for the deletion
// instead of for the store: nothing is handled meanwhile, and afterwards both
// are stored, in order, and kept.
TEST_F(MsgManage, ChatsArrivingDuringADeletionAreStoredAfterIt)
{
    // The session listens on a free port, and a UDP peer carrying Bob's header sends to it from
    // its own local address.
    ASSERT_TRUE(test::listen(*session, QHostAddress::LocalHost, 0));
    TUdpObject bob(encodeMsgHeader(buildMsgHeader(0, QStringLiteral("Bob(销售)"), kBob, {})));
    bob.SetBindAddress(QHostAddress(QStringLiteral("127.0.0.2")));
    bob.SetPort(0);
    ASSERT_TRUE(bob.SetActive(true));
    QSignalSpy handled(&session->chat(), &TChatService::chatReceived);

    window->showManager();
    press(QStringLiteral("Bob(销售)"));
    // Another connection keeps the store, so the deletion stays inside its transaction.
    SqlConnection other;
    const auto [path, password] = dm.connectionTarget();
    ASSERT_TRUE(other.open(path, password));
    // The lock on the other connection keeps the deletion waiting inside its transaction, so it is
    // still running when the chats arrive.
    ASSERT_TRUE(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
    test::answerMessageBox(true);
    child<QAction>("nDeleteAll")->trigger();
    auto *progress = child<QProgressDialog>("dlgDeleteProgress");
    ASSERT_TRUE(session->history().deleting());

    const QStringList texts{QStringLiteral("during 1"), QStringLiteral("during 2")};
    // Each chat is sent to the session's own key and port with Bob's header, numbered 1 and 2.
    for (int i = 0; i < texts.size(); ++i)
        bob.Send(QStringLiteral("127.0.0.1"), session->identity().macKey, texts[i], QByteArray(kGroupCardSize, 0),
                 QByteArray(kUserCardSize, 0), encodeFontBlock(TFontBlock::defaultBlock()),
                 encodeMsgHeader(buildMsgHeader(1, QStringLiteral("Bob(销售)"), kBob, {})), i + 1, 1, 0, 201,
                 session->engine()->port());
    // Both reached the engine while the window goes on.
    ASSERT_TRUE(test::waitUntil([&] { return session->engine()->stats().messagesDelivered == 2; }));
    EXPECT_TRUE(progress->isVisible());
    // The engine has delivered both chats, yet no chatReceived was emitted. Handling waits while
    // the deletion runs, and the progress dialog stays up.
    EXPECT_TRUE(handled.isEmpty());

    ASSERT_TRUE(other.exec(QStringLiteral("COMMIT")));
    // Once the lock is released, the deletion finishes and both chats are handled.
    ASSERT_TRUE(test::waitUntil([&] { return handled.size() == 2; }, 10000));
    EXPECT_FALSE(progress->isVisible());
    TRowSet rows;
    ASSERT_TRUE(dm.connection().query(QStringLiteral("select SendMsg from Tb_Talk_User where MAC = ? order by ID"),
                                      {kBob}, rows));
    QStringList stored;
    for (const QVariantList &r : std::as_const(rows.rows))
        stored << r.first().toString();
    // Only the two new texts remain in Bob's conversation, in arrival order and in stored form.
    // The deletion removed the 61 older rows but not the chats stored after it.
    EXPECT_EQ(stored, (QStringList{EncodeStored(texts[0]), EncodeStored(texts[1])}));
}

} // namespace
