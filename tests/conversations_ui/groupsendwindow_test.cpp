// SPDX-License-Identifier: GPL-3.0-or-later
// The group send window driven through its controls, on a session whose
// sends are recorded; and the main window's "群发文件" with its pre-selection.
#include "talkfixture.h"

#include "app/startup.h"
#include "common/datafolders.h"
#include "conversations/core/groupsend.h"
#include "conversations/ui/grouplistdelegate.h"
#include "conversations/ui/groupsendwindow.h"
#include "conversations/ui/sendfilelist.h"
#include "shell/ui/friendtree.h"
#include "shell/ui/mainwindow.h"
#include "store/dbupdate.h"
#include "store/sysinfo.h"
#include "transport/core/udpevents.h"
#include "widgets/balloonhint.h"
#include "widgets/chatinputbox.h"
#include "widgets/theme.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <unistd.h>

using namespace qor;
using namespace qor::test;

namespace {

// Each peer's address doubles as the expected send target: the SendOrRefuse checks require every
// recorded message to go to exactly these strings, in list order.
const QString kBIp = QStringLiteral("10.0.0.2");
const QString kCIp = QStringLiteral("10.0.0.3");

// Builds on TalkFixture by adding two online peers and only then building and showing the group
// send window, so every test starts with three rows: self, 乙 and 丙.
class GroupSendWindowTest : public TalkFixture {
protected:
    void SetUp() override
    {
        TalkFixture::SetUp();
        addPeer(kB, QStringLiteral("乙"), kBIp);
        addPeer(kC, QStringLiteral("丙"), kCIp);
        window = std::make_unique<TfrmGroupSend>(*client, *heads);
        window->show();
    }
    void TearDown() override
    {
        // The window is destroyed first, while the client and heads it was built from still exist;
        // TalkFixture tears those down afterwards.
        window.reset();
        TalkFixture::TearDown();
    }
    QTreeWidget *list() const { return child<QTreeWidget>(window.get(), "lvGroupList"); }
    QString label(const char *name) const { return child<QLabel>(window.get(), name)->text(); }
    // Only a visible hint counts: with no TUserHintWindow child, or a hidden one, the result is an
    // empty string, which the cases compare against "" to mean "no hint shown".
    QString balloon() const
    {
        auto *b = window->findChild<TUserHintWindow *>();
        return b && b->isVisible() ? b->text() : QString();
    }
    // Reads column c of the top-level rows in their current display order, so after a header click
    // it reflects the sorted order.
    QStringList column(int c) const
    {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            out << list()->topLevelItem(i)->text(c);
        return out;
    }
    // Each call creates or overwrites a one-byte file in the temporary folder. EXPECT rather than
    // ASSERT lets the caller go on to AddPath, which then reports the failure.
    QString file(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
        return path;
    }
    // Filters the fixture's recorded sends by message type and keeps their recording order, which
    // the per-row address checks below rely on.
    std::vector<Sent> sentOf(quint16 type) const
    {
        std::vector<Sent> out;
        for (const Sent &s : sent)
            if (s.type == type)
                out.push_back(s);
        return out;
    }

    // Holds the files handed to AddPath; it is removed when the fixture is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<TfrmGroupSend> window;
};

TEST_F(GroupSendWindowTest, ShowsEveryoneOnlineWithTheirCards)
{
    // The own row "mypc" comes first, ahead of the peers in the order they were added; its key is
    // kSelf.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("群发文件信息"));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("mypc"), QStringLiteral("乙"), QStringLiteral("丙")}));
    EXPECT_EQ(column(TfrmGroupSend::kMacColumn), (QStringList{kSelf, kB, kC}));
    EXPECT_TRUE(list()->isColumnHidden(TfrmGroupSend::kMacColumn));
    QTreeWidgetItem *b = window->rowOf(kB);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(1), QStringLiteral("研发部"));
    EXPECT_EQ(b->text(2), QStringLiteral("乙-pc"));
    EXPECT_EQ(b->text(3), kBIp);
    EXPECT_FALSE(b->icon(0).isNull());
    EXPECT_EQ(label("lbAllCount"), QStringLiteral("3"));
    EXPECT_EQ(label("lbSelCount"), QStringLiteral("0"));

    // A selected row is drawn on navy, the others on the list's colour.
    b->setSelected(true);
    EXPECT_EQ(label("lbSelCount"), QStringLiteral("1"));
    // The grab is taken after selecting 乙. Each sample point lies one pixel inside the left edge
    // of column 2 and one pixel below the row's top, so it lands on background the delegate
    // painted rather than on text or the grid.
    const QImage shot = list()->viewport()->grab().toImage();
    const auto backAt = [&](QTreeWidgetItem *row) {
        const QRect r = list()->visualItemRect(row);
        return shot.pixelColor(list()->columnViewportPosition(2) + 1, r.top() + 1);
    };
    EXPECT_EQ(backAt(b), TGroupListDelegate::kSelectedBack);
    EXPECT_EQ(backAt(window->rowOf(kC)), theme::kContent);
}

// One row of the send table. selectPeers preselects both peers. files is how many one-byte files
// go into the list. offersSent and chatsSent are the expected counts of recorded mtFileOffer and
// mtChat messages. closes says whether the window should hide. balloon is the expected hint text,
// with "" meaning none.
struct SendCase {
    const char *name;
    bool selectPeers;
    int files;
    const char *text;
    Qt::KeyboardModifiers key; // Enter with these, else a click on the send button
    bool byKey;
    int offersSent, chatsSent;
    bool closes;
    const char *balloon;
};

class GroupSendCases : public GroupSendWindowTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(GroupSendCases, SendOrRefuse)
{
    const SendCase &c = GetParam();
    // The preselection is given as C then B, yet the checks below expect B first. Sends follow the
    // list's row order, not the order of the preselection.
    if (c.selectPeers)
        window->PreselectUsers({kC, kB});
    auto *files = child<TSendFileList>(window.get(), "lvSendFile");
    for (int i = 0; i < c.files; ++i)
        ASSERT_TRUE(files->AddPath(file(QStringLiteral("f%1.txt").arg(i))));
    EXPECT_EQ(label("lbFileCount"), QString::number(c.files));
    auto *input = child<TChatInputBox>(window.get(), "edtSendMsg");
    input->insertPlainText(QString::fromUtf8(c.text));
    if (c.byKey)
        QTest::keyClick(input, Qt::Key_Return, c.key);
    else
        child<QPushButton>(window.get(), "btnSend")->click();

    // Both lists are read synchronously right after the key press or click.
    const auto offers = sentOf(mtFileOffer), chats = sentOf(mtChat);
    ASSERT_EQ(int(offers.size()), c.offersSent);
    ASSERT_EQ(int(chats.size()), c.chatsSent);
    // In list order, to each row's address and key; every offer goes in one message.
    for (const auto &sentList : {offers, chats})
        for (size_t i = 0; i < sentList.size(); ++i) {
            EXPECT_EQ(sentList[i].peerKey, i == 0 ? kB : kC);
            EXPECT_EQ(sentList[i].target, i == 0 ? kBIp : kCIp);
        }
    // One offer message per peer carries every file. For OffersAndText that means 2 offers, each
    // parsing to 2 files, plus 2 chats.
    for (const Sent &s : offers)
        EXPECT_EQ(TFileOffers::ParseOfferText(s.text).size(), c.files);
    for (const Sent &s : chats)
        EXPECT_EQ(s.text, QString::fromUtf8(c.text));
    EXPECT_EQ(window->isVisible(), !c.closes);
    EXPECT_EQ(balloon(), QString::fromUtf8(c.balloon));
    // A successful send also empties the file list and the input box, so the next time the window
    // is shown it starts blank.
    if (c.closes) {
        EXPECT_TRUE(files->items().isEmpty());
        EXPECT_TRUE(input->toPlainText().isEmpty());
    }
}

// In the default send mode a plain Enter sends nothing and keeps the window open, while Ctrl+Enter
// sends one chat per peer. With nobody selected, the refusal hint wins even though a file and text
// are ready.
INSTANTIATE_TEST_SUITE_P(
    Contents, GroupSendCases,
    ::testing::Values(SendCase{"OffersOnly", true, 2, "", {}, false, 2, 0, true, ""},
                      SendCase{"TextOnly", true, 0, "大家好", {}, false, 0, 2, true, ""},
                      SendCase{"OffersAndText", true, 2, "大家好", {}, false, 2, 2, true, ""},
                      SendCase{"CtrlEnterSends", true, 0, "hi", Qt::ControlModifier, true, 0, 2, true, ""},
                      SendCase{"EnterIsANewLine", true, 0, "hi", Qt::NoModifier, true, 0, 0, false, ""},
                      SendCase{"Nothing", true, 0, "", {}, false, 0, 0, false, "消息内容不能为空！"},
                      SendCase{"NobodySelected", false, 1, "hi", {}, false, 0, 0, false, "对方已下线，不能发送消息！"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GroupSendWindowTest, EnterSendsInEnterMode)
{
    // SysInfo is global state; the send key is applied only when the window is shown, hence the
    // hide and show below.
    SysInfo.S_SendType = TfrmGroupSend::EnterSends;
    window->hide();
    window->show(); // the send key is applied when shown
    window->PreselectUsers({kB});
    auto *input = child<TChatInputBox>(window.get(), "edtSendMsg");
    QTest::keyClicks(input, QStringLiteral("hi"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(sentTexts(mtChat), QStringList(QStringLiteral("hi")));
    EXPECT_FALSE(window->isVisible());
}

// The first click records one mtShake per selected peer (2). A second click straight after sends
// nothing more, shows the hint and leaves the window open.
TEST_F(GroupSendWindowTest, ASecondShakeWithinTheLockShowsTheHint)
{
    window->PreselectUsers({kB, kC});
    auto *shake = child<QToolButton>(window.get(), "btnShake");
    shake->click();
    EXPECT_EQ(sentOf(mtShake).size(), 2u);
    EXPECT_TRUE(balloon().isEmpty());
    shake->click();
    EXPECT_EQ(sentOf(mtShake).size(), 2u);
    EXPECT_EQ(balloon(), QStringLiteral("你不能频繁使用闪屏振动！"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(GroupSendWindowTest, RowsAndCountersFollowTheRoster)
{
    window->PreselectUsers({kB, kC});
    EXPECT_EQ(label("lbSelCount"), QStringLiteral("2"));

    const QString kD = QStringLiteral("DDDDDDDDDDDD");
    addPeer(kD, QStringLiteral("丁"), QStringLiteral("10.0.0.4"));
    // Guards against a missing row so that a failure is reported instead of dereferencing null.
    EXPECT_EQ(window->rowOf(kD) ? window->rowOf(kD)->text(3) : QString(), QStringLiteral("10.0.0.4"));
    EXPECT_EQ(label("lbAllCount"), QStringLiteral("4"));

    // A changed card: the same key at another address, under another name.
    addPeer(kB, QStringLiteral("乙乙"), QStringLiteral("10.0.0.9"));
    QTreeWidgetItem *b = window->rowOf(kB);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(0), QStringLiteral("乙乙"));
    EXPECT_EQ(b->text(2), QStringLiteral("乙乙-pc"));
    EXPECT_EQ(b->text(3), QStringLiteral("10.0.0.9"));
    EXPECT_TRUE(b->isSelected());

    // Going offline removes the row and drops it from the selection, so the counts go from 4 and 2
    // to 3 and 1.
    peerOffline(kC, kCIp);
    EXPECT_EQ(window->rowOf(kC), nullptr);
    EXPECT_EQ(label("lbAllCount"), QStringLiteral("3"));
    EXPECT_EQ(label("lbSelCount"), QStringLiteral("1"));
    EXPECT_EQ(window->selectedKeys(), QStringList(kB));

    // Shown again: everything cleared, the list made anew from the roster.
    auto *files = child<TSendFileList>(window.get(), "lvSendFile");
    ASSERT_TRUE(files->AddPath(file(QStringLiteral("a.txt"))));
    QTest::keyClicks(child<TChatInputBox>(window.get(), "edtSendMsg"), QStringLiteral("draft"));
    // Escape hides the window. While it is hidden, 丁 leaves and 丙 returns; showing it again
    // rebuilds the rows from the roster and resets every counter, the file list and the draft.
    QTest::keyClick(child<TChatInputBox>(window.get(), "edtSendMsg"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    peerOffline(kD, QStringLiteral("10.0.0.4"));
    addPeer(kC, QStringLiteral("丙"), kCIp);
    window->show();
    EXPECT_EQ(column(TfrmGroupSend::kMacColumn), (QStringList{kSelf, kB, kC}));
    EXPECT_EQ(label("lbAllCount"), QStringLiteral("3"));
    EXPECT_EQ(label("lbSelCount"), QStringLiteral("0"));
    EXPECT_EQ(label("lbFileCount"), QStringLiteral("0"));
    EXPECT_TRUE(files->items().isEmpty());
    EXPECT_TRUE(child<TChatInputBox>(window.get(), "edtSendMsg")->toPlainText().isEmpty());
}

TEST_F(GroupSendWindowTest, AHeaderClickSortsAndASecondClickReverses)
{
    addPeer(QStringLiteral("DDDDDDDDDDDD"), QStringLiteral("丁"), QStringLiteral("10.0.0.10"));
    QHeaderView *header = list()->header();
    // Clicks 5 px inside the section's left edge at the header's vertical middle, so the click
    // always hits that section.
    const auto click = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    click(3);
    EXPECT_EQ(column(3), (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.10"), kBIp, kCIp}));
    click(3);
    EXPECT_EQ(column(3), (QStringList{kCIp, kBIp, QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.1")}));
    // Another column starts ascending again (丙 < 丁 < 乙 in GBK).
    click(0);
    EXPECT_EQ(column(0),
              (QStringList{QStringLiteral("mypc"), QStringLiteral("丙"), QStringLiteral("丁"), QStringLiteral("乙")}));
}

// cellWidth is the cell's pixel width and oneWidth the width of "1". shown is the expected text,
// with "..." appended after a cut.
struct CutCase {
    const char *name;
    const char *text;
    int cellWidth, oneWidth;
    const char *shown;
};

class CutCellTextTable : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutCellTextTable, Cut)
{
    const CutCase &c = GetParam();
    // Texts are stored as UTF-8 literals. The case comments count two bytes per CJK character,
    // which is why a cut never falls inside one.
    EXPECT_EQ(CutCellText(QString::fromUtf8(c.text), c.cellWidth, c.oneWidth), QString::fromUtf8(c.shown));
}

// With "1" 6 px wide, n = (cell - 4 - 18) / 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutCellTextTable,
    ::testing::Values(CutCase{"Fits", "abc", 100, 6, "abc"},
                      CutCase{"FitsExactly", "abcdefghij", 64, 6, "abcdefghij"}, // 60 bytes wide fits 64 - 4 exactly
                      CutCase{"AsciiCut", "abcdefghij", 63, 6, "abcdef..."},     // n = 6
                      CutCase{"CutAfterAWholeCharacter", "张三丰李四", 63, 6, "张三丰..."},    // byte 6 ends 丰
                      CutCase{"CutBeforeASplitCharacter", "张三丰李四", 57, 6, "张三..."},     // n = 5 would split 丰
                      CutCase{"MixedCutAfterAWholeCharacter", "a张三丰李", 52, 6, "a张三..."}, // n = 5 ends 三
                      CutCase{"MixedCutBeforeASplitCharacter", "a张三丰李", 46, 6, "a张..."},  // n = 4 would split 三
                      CutCase{"AtLeastOneByte", "abcdef", 10, 6, "a..."},                      // at least one byte
                      CutCase{"WiderOneSplitCharacter", "张三丰李四", 60, 7,
                              "张三..."}, // n = (60 - 25) / 7 = 5 would split 丰
                      CutCase{"Empty", "", 0, 6, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the main window's command -----------------------------------------------------

QString loopbackAddress(int host)
{
    return QStringLiteral("127.94.%1.%2").arg(1 + ::getpid() % 250).arg(host);
}

// Runs a real client bound to loopback, on a temporary data root with an upgraded database, behind
// a started main window. The two peers are brought online by dispatching announcement messages
// through the client's router.
class MainWindowGroupSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<TempDataRoot>();
        // Set before PrepareDataFolder, so standard config lookups resolve below the temporary
        // root.
        qputenv("XDG_CONFIG_HOME", root->file(QStringLiteral("config")).toLocal8Bit());
        PrepareDataFolder();
        {
            TDMOperate dm;
            ASSERT_TRUE(TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()));
        }
        session = std::make_unique<TQorClient>();
        TQorClient::Options o;
        o.bindAddress = QHostAddress(loopbackAddress(2));
        o.filePort = 0;
        o.identity = {QStringLiteral("mainpc"), loopbackAddress(2), kSelf, loopbackAddress(255)};
        session->setOptions(o);
        ASSERT_EQ(session->open(), TQorClient::Failure::None);
        window = std::make_unique<TfrmAO>(*session, TfrmAOOptions{QStringLiteral("/opt/qor/Qor")});
        ASSERT_TRUE(StartQor(*session, *window));
        window->show();
        // Each peer gets a hand-built online message: header, card, default font block and a
        // zero-filled group card. The ASSERT confirms the router put the peer into the roster
        // before any test runs.
        for (const auto &[mac, name, host] : {std::tuple{kB, "乙", 3}, std::tuple{kC, "丙", 4}}) {
            TUserCard card;
            card.UserMac = mac;
            card.UserName = QString::fromUtf8(name);
            card.UserIP = loopbackAddress(host);
            card.UserHead = QStringLiteral("4");
            card.UserGroup = QStringLiteral("研发部");
            TUdpMessage m;
            m.kind = 201;
            m.sourceIp = card.UserIP;
            m.header = encodeMsgHeader(buildMsgHeader(mtOnline, card.UserName, mac));
            m.userCard = encodeUserCard(card);
            m.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
            m.groupCard = QByteArray(kGroupCardSize, 0);
            session->router().Dispatch(m);
            ASSERT_NE(session->roster().user(mac), nullptr);
        }
    }
    void TearDown() override
    {
        window.reset();
        session.reset();
        // Resets the global settings so that changes such as S_SendType cannot leak into later
        // tests.
        SysInfo = TQorSysInfo();
    }
    // Right-clicks a node of the friend tree and chooses "群发文件".
    void groupSendFrom(QTreeWidgetItem *node)
    {
        auto *tree = window->findChild<TFriendTree *>(QStringLiteral("tvMyFriend"));
        // A node under a collapsed folder has an empty visual rect, so its parent is expanded
        // first to give the menu request a real position.
        if (node->parent())
            node->parent()->setExpanded(true);
        emit tree->customContextMenuRequested(tree->visualItemRect(node).center());
        // The action is looked up by object name after the menu request. It must be visible and
        // labelled "群发文件" before it is triggered.
        auto *action = window->findChild<QAction *>(QStringLiteral("nGroupSend"));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isVisible());
        EXPECT_EQ(action->text(), QStringLiteral("群发文件"));
        action->trigger();
    }

    static inline const QString kSelf = QStringLiteral("AAAA00000001");
    static inline const QString kB = QStringLiteral("BBBB00000002");
    static inline const QString kC = QStringLiteral("CCCC00000003");
    std::unique_ptr<TempDataRoot> root;
    std::unique_ptr<TQorClient> session;
    std::unique_ptr<TfrmAO> window;
};

TEST_F(MainWindowGroupSend, AUserNodeOrADepartmentFolderPreselects)
{
    auto *tree = window->findChild<TFriendTree *>(QStringLiteral("tvMyFriend"));
    TfrmGroupSend &w = window->groupSendWindow();
    // A user node preselects only that user.
    groupSendFrom(tree->userNode(kC));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.selectedKeys(), QStringList(kC));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("lbSelCount"))->text(), QStringLiteral("1"));
    w.close();

    // A department folder preselects every member, 乙 and 丙. The total stays 3 because the own row
    // is listed too.
    groupSendFrom(tree->folderNode(QStringLiteral("研发部")));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.selectedKeys(), (QStringList{kB, kC}));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("lbAllCount"))->text(), QStringLiteral("3"));
}

} // namespace
