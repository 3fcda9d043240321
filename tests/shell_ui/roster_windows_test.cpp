// SPDX-License-Identifier: GPL-3.0-or-later
// The roster windows of the real main window, fed by colleagues' cores over
// loopback UDP.
#include "shellui_fixture.h"

#include "peers/core/peerrecords.h"

#include "common/datafolders.h"
#include "common/plaintext.h"
#include "store/dbupdate.h"
#include "widgets/headimages.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace qor;
using namespace qor::test;

namespace {

// Keys of the two colleagues these tests add.
const QString kZhang = QStringLiteral("BBBB00000002");
const QString kLi = QStringLiteral("CCCC00000003");

// Draws the icon at 20×20 in ARGB32 and fails at the first pixel whose alpha is not zero; a null
// image skips the loops and also gives false.
bool fullyTransparent(const QIcon &icon)
{
    const QImage img = icon.pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                return false;
    return !img.isNull();
}

} // namespace

// The fixture adds nothing to MainWindowFixture; it only names the suite.
class RosterWindows : public MainWindowFixture {};

TEST_F(RosterWindows, ColleagueAppearsMovesAndLeaves)
{
    createWindow();
    QTreeWidget *t = tree("tvMyFriend");
    ASSERT_NE(t, nullptr);
    // Before any colleague, the tree holds one own folder with a count of 1 in parentheses,
    // containing the own node in the form name(PC name).
    ASSERT_EQ(topTexts(t), QStringList{QStringLiteral("自己(1)")});
    EXPECT_EQ(childTexts(t->topLevelItem(0)), QStringList{QStringLiteral("mainpc(mainpc)")});

    // A colleague from address 3 with a department gets a folder of that name, and the folder text
    // carries its member count.
    TQorClient &zhang = addColleague(3, kZhang, QStringLiteral("张三"), QStringLiteral("研发部"));
    ASSERT_TRUE(waitUntil([&] { return folder(QStringLiteral("研发部")) != nullptr; }));
    EXPECT_EQ(topTexts(t), (QStringList{QStringLiteral("自己(1)"), QStringLiteral("研发部(1)")}));
    EXPECT_EQ(childTexts(folder(QStringLiteral("研发部"))), QStringList{QStringLiteral("张三(张三-pc)")});
    // The online count is now 2: the own entry plus the colleague.
    EXPECT_EQ(child<QLabel>("lbMyFriend")->text(), QStringLiteral("我的好友(在线人数: 2)"));
    // Peer text stays text.
    EXPECT_EQ(window->client().roster().user(kZhang)->card.UserIP, loopbackAddress(3));

    // One change of the colleague, the top-level folder texts expected afterwards, and the
    // colleague's node text.
    struct Step {
        const char *what;
        std::function<void()> act;
        QStringList folders;
        QString node; // text of the colleague's node, empty when gone
    };
    // The steps run in order on one colleague and build on each other: the department change keeps
    // the busy status, and going offline removes both the node and the folder.
    const Step steps[] = {
        {"away",
         [&] { zhang.ownCard().SetStatus(2); },
         {QStringLiteral("自己(1)"), QStringLiteral("研发部(1)")},
         QStringLiteral("张三[离开]")},
        {"busy",
         [&] { zhang.ownCard().SetStatus(3); },
         {QStringLiteral("自己(1)"), QStringLiteral("研发部(1)")},
         QStringLiteral("张三[忙碌]")},
        {"department change",
         [&] {
             TUserCard c = zhang.ownCard().card();
             c.UserGroup = QStringLiteral("市场部");
             // UpdateOwnCard moves the colleague to the new department, and the old folder
             // vanishes because the colleague was its only member.
             zhang.ownCard().UpdateOwnCard(c);
         },
         {QStringLiteral("自己(1)"), QStringLiteral("市场部(1)")},
         QStringLiteral("张三[忙碌]")},
        {"online again",
         [&] { zhang.ownCard().SetStatus(1); },
         {QStringLiteral("自己(1)"), QStringLiteral("市场部(1)")},
         QStringLiteral("张三(张三-pc)")},
        {"offline",
         [&] { zhang.presence().BroadcastPresence(mtOffline, false); },
         {QStringLiteral("自己(1)")},
         QString()},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        ASSERT_TRUE(waitUntil([&] {
            // With no expected node, the search uses the bare name, so the wait ends only once no
            // item anywhere in the tree starts with it.
            const QTreeWidgetItem *node = t->findItems(s.node.isEmpty() ? QStringLiteral("张三") : s.node,
                                                       Qt::MatchStartsWith | Qt::MatchRecursive)
                                              .value(0);
            return topTexts(t) == s.folders && (s.node.isEmpty() ? node == nullptr : node != nullptr);
        })) << topTexts(t).join(QLatin1Char(' ')).toStdString();
        if (!s.node.isEmpty()) {
            // The colleague's folder is the second top-level item, after the own folder.
            EXPECT_EQ(childTexts(t->topLevelItem(1)), QStringList{s.node});
        }
    }
    // With the colleague gone, the online count is back to 1.
    EXPECT_EQ(child<QLabel>("lbMyFriend")->text(), QStringLiteral("我的好友(在线人数: 1)"));
}

TEST_F(RosterWindows, DepartmentFoldersInByteOrderOfTheLocalCodePage)
{
    createWindow();
    TQorClient &c = window->client();
    // Six cards, including an empty department and a repeated one: the empty one goes to a
    // fallback folder and the repeat joins its existing folder, which then shows a count of 2.
    const char *departments[] = {"研发部", "市场部", "Admin", "", "财务部", "研发部"};
    int n = 0;
    for (const char *d : departments) {
        TUserCard card;
        // Builds keys such as "D00000000001": a "D" followed by the counter padded with zeros to
        // 11 digits.
        card.UserMac = QStringLiteral("D%1").arg(++n, 11, 10, QLatin1Char('0'));
        card.UserName = QStringLiteral("u%1").arg(n);
        card.UserPCName = QStringLiteral("pc");
        card.UserGroup = QString::fromUtf8(d);
        card.status = 1;
        // The cards go straight into the own roster, with no network involved.
        c.roster().ApplyUserCard(card);
    }
    // GBK bytes: ASCII first, then 财 B2C6 < 市 CAD0 < 未 CEB4 < 研 D1D0 (UTF-8 would put 市 before 财).
    EXPECT_EQ(topTexts(tree("tvMyFriend")),
              (QStringList{QStringLiteral("自己(1)"), QStringLiteral("Admin(1)"), QStringLiteral("财务部(1)"),
                           QStringLiteral("市场部(1)"), QStringLiteral("未分组(1)"), QStringLiteral("研发部(2)")}));
}

TEST_F(RosterWindows, GroupTreeFollowsMembers)
{
    // Two groups are saved before the window starts; each initially lists only the own entry, so
    // both show a count of 1.
    ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
    TGroupCard g;
    g.GroupID = QStringLiteral("G1");
    g.GroupName = QStringLiteral("项目群");
    ASSERT_TRUE(dm.SaveGroup(g));
    g.GroupID = QStringLiteral("G0");
    g.GroupName = QStringLiteral("Alpha");
    ASSERT_TRUE(dm.SaveGroup(g));
    dm.CloseDatabase();
    createWindow();
    QTreeWidget *t = tree("tvMyGroup");
    // "Alpha" sorts before the Chinese group name.
    EXPECT_EQ(topTexts(t), (QStringList{QStringLiteral("Alpha(1)"), QStringLiteral("项目群(1)")}));
    // The colleague is a member of G1, so that group rises to 2 and lists the own entry first,
    // then the colleague.
    TQorClient &zhang =
        addColleague(3, kZhang, QStringLiteral("张三"), QStringLiteral("研发部"), {QStringLiteral("G1")});
    ASSERT_TRUE(waitUntil([&] { return topTexts(t).contains(QStringLiteral("项目群(2)")); }));
    EXPECT_EQ(childTexts(t->topLevelItem(1)), (QStringList{QStringLiteral("mainpc"), QStringLiteral("张三")}));
    // Once the colleague goes offline, G1's count drops back to 1.
    zhang.presence().BroadcastPresence(mtOffline, false);
    ASSERT_TRUE(waitUntil([&] { return topTexts(t).contains(QStringLiteral("项目群(1)")); }));
}

TEST_F(RosterWindows, SearchFindsByInitialsAndOpensTheFriend)
{
    createWindow();
    addColleague(3, kZhang, QStringLiteral("张三"), QStringLiteral("研发部"));
    addColleague(4, kLi, QStringLiteral("李四"), QStringLiteral("市场部"));
    ASSERT_TRUE(waitUntil([&] { return window->client().roster().onlineCount() == 3; }));
    auto *box = child<QLineEdit>("edtSeachFriend");
    auto *results = tree("lvSearchResult");
    ASSERT_TRUE(box && results);
    // The empty box shows gray placeholder text, and a click clears it.
    EXPECT_EQ(box->text(), QStringLiteral("搜索好友..."));
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::gray));
    window->activateWindow();
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), QString());

    struct Case {
        const char *typed;
        QStringList names;
    };
    // Each typed string, with the names expected in the results.
    const Case cases[] = {
        {"ZS", {QStringLiteral("张三")}},
        {"zs", {QStringLiteral("张三")}},
        {"Z S", {QStringLiteral("张三")}},                                                  // the space is not typed
        {"SCB", {QStringLiteral("李四")}},                                                  // 市场部
        {"PC", {QStringLiteral("mainpc"), QStringLiteral("李四"), QStringLiteral("张三")}}, // tree order
        {"WW", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        box->clear();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        QStringList names;
        for (int i = 0; i < results->topLevelItemCount(); ++i)
            names << results->topLevelItem(i)->text(0);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(results->isVisible(), !c.names.isEmpty());
        // The clear button shows in every case, including the last one with no results.
        EXPECT_EQ(child<QWidget>("btnClearSearch")->isVisible(), true);
    }
    box->clear();
    QTest::keyClicks(box, QStringLiteral("ZS"));
    // Column 2 marks the kind of row; a colleague's row reads as a friend.
    EXPECT_EQ(results->topLevelItem(0)->text(2), QStringLiteral("好 友"));
    QStringList opened;
    QObject::connect(window.get(), &TfrmAO::chatRequested, [&](const QString &mac) { opened << mac; });
    // With exactly one result, Return emits chatRequested with the colleague's key and hides the
    // results.
    QTest::keyClick(box, Qt::Key_Return); // exactly one row
    EXPECT_EQ(opened, QStringList{kZhang});
    EXPECT_FALSE(results->isVisible());

    // Phone-book contacts follow the colleagues after a separator; choosing one
    // shows it on the phone-book page.
    TLinkManInfo shan;
    shan.name = QStringLiteral("张山");
    shan.group = QStringLiteral("客户");
    shan.subGroup = QStringLiteral("北京");
    // The contact's phones field is stored as given; the test asks only about name and group.
    shan.phones = QStringLiteral("13800001111,1,");
    ASSERT_TRUE(window->client().directory().AddLinkman(shan));
    box->clear();
    QTest::keyClicks(box, QStringLiteral("ZS"));
    QStringList rows;
    for (int i = 0; i < results->topLevelItemCount(); ++i)
        rows << results->topLevelItem(i)->text(0) + u'|' + results->topLevelItem(i)->text(2);
    // Colleagues come first, then a separator row "--" with an empty kind column, then phone-book
    // contacts.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("张三|好 友"), QStringLiteral("--|"), QStringLiteral("张山|联系人")}));
    results->setFocus();
    // Index 2 is the contact, just past the separator row at index 1.
    results->setCurrentItem(results->topLevelItem(2));
    QTest::keyClick(results, Qt::Key_Return);
    EXPECT_FALSE(results->isVisible());
    // The opened list is unchanged because a contact opens no chat; the phone book is shown
    // instead, with the contact current and expanded.
    EXPECT_EQ(opened, QStringList{kZhang}); // no chat for a contact
    auto *book = window->findChild<QTreeView *>(QStringLiteral("tvMyPhoneBook"));
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(book->isVisible());
    EXPECT_EQ(book->currentIndex().data().toString(), QStringLiteral("张山"));
    EXPECT_TRUE(book->isExpanded(book->currentIndex()));
}

TEST_F(RosterWindows, RefreshRebuildsTheTree)
{
    createWindow();
    addColleague(3, kZhang, QStringLiteral("张三"), QStringLiteral("研发部"));
    QTreeWidget *t = tree("tvMyFriend");
    ASSERT_TRUE(waitUntil([&] { return folder(QStringLiteral("研发部")) != nullptr; }));
    folder(QStringLiteral("研发部"))->setExpanded(true);
    // The spies are attached before the trigger so they catch both refresh signals.
    QSignalSpy started(&window->client().presence(), &TPresence::refreshStarted);
    QSignalSpy finished(&window->client().presence(), &TPresence::refreshFinished);
    window->prepareMainMenu(TfrmAO::MenuUse::MainButton);
    QAction *refresh = window->findChild<QAction *>(QStringLiteral("nRefresh"));
    ASSERT_TRUE(refresh && refresh->isVisible());
    refresh->trigger();
    // refreshStarted is already counted right after the trigger, while refreshFinished is waited
    // for.
    ASSERT_EQ(started.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    ASSERT_NE(folder(QStringLiteral("研发部")), nullptr);
    // The rebuild keeps each folder's expanded state.
    EXPECT_TRUE(folder(QStringLiteral("研发部"))->isExpanded()); // expanded before, expanded again
    EXPECT_EQ(childTexts(folder(QStringLiteral("研发部"))), QStringList{QStringLiteral("张三(张三-pc)")});
    EXPECT_EQ(topTexts(t).size(), 2);
    EXPECT_EQ(child<QLabel>("lbMyFriend")->text(), QStringLiteral("我的好友(在线人数: 2)"));
}

TEST_F(RosterWindows, BlinkingHeadAndCollapsedFolder)
{
    createWindow();
    addColleague(3, kZhang, QStringLiteral("张三"), QStringLiteral("研发部"));
    ASSERT_TRUE(waitUntil([&] { return folder(QStringLiteral("研发部")) != nullptr; }));
    QTreeWidgetItem *f = folder(QStringLiteral("研发部"));
    QTreeWidgetItem *node = f->child(0);
    ASSERT_FALSE(f->isExpanded());
    // While the blink is in its hidden phase, both the node and its collapsed folder are fully
    // transparent; in the visible phase the folder carries the same head image as the node.
    window->client().roster().startBlink(kZhang);
    ASSERT_TRUE(waitUntil([&] { return !window->client().roster().blinkVisible(); }));
    EXPECT_TRUE(fullyTransparent(node->icon(0)));
    EXPECT_TRUE(fullyTransparent(f->icon(0)));
    ASSERT_TRUE(waitUntil([&] { return window->client().roster().blinkVisible(); }));
    EXPECT_FALSE(fullyTransparent(node->icon(0)));
    EXPECT_EQ(f->icon(0).pixmap(20).toImage(), node->icon(0).pixmap(20).toImage()); // the head on the folder
    window->client().roster().stopBlink(kZhang);
    // stopBlink gives the folder back its closed-folder icon, while the node keeps its head.
    EXPECT_EQ(f->icon(0).pixmap(20).toImage(), THeadImages::folderIcon(false).pixmap(20).toImage());
    EXPECT_FALSE(fullyTransparent(node->icon(0)));
}

TEST_F(RosterWindows, RecentContactsTreeAndMenu)
{
    createWindow();
    TQorClient &c = window->client();
    // Twelve recent contacts K0 to K11; only K0 is a group, and every name holds tags and an
    // ampersand.
    for (int i = 0; i < 12; ++i)
        c.roster().AddRecentContact(QStringLiteral("K%1").arg(i), QStringLiteral("<b>n%1</b>&").arg(i), i == 0, false);
    QTreeWidget *t = tree("tvMyHotFriend");
    ASSERT_EQ(t->topLevelItemCount(), 12);
    // The newest contact comes first and its name is shown literally; the last row is K0, drawn
    // with the group icon.
    EXPECT_EQ(t->topLevelItem(0)->text(0), QStringLiteral("<b>n11</b>&"));
    EXPECT_EQ(t->topLevelItem(11)->icon(0).pixmap(20).toImage(),
              QIcon(QStringLiteral(":/icons/group.png")).pixmap(20).toImage());
    auto *menu = window->findChild<QMenu *>(QStringLiteral("nLatelyFriend"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("最近好友"));
    // The menu lists only 10 of the 12 contacts held by the tree.
    ASSERT_EQ(menu->actions().size(), 10);
    // The ampersand is doubled in the action text so QAction shows it instead of treating it as a
    // mnemonic marker.
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("<b>n11</b>&&"));
    QStringList opened;
    QObject::connect(window.get(), &TfrmAO::chatRequested, [&](const QString &k) { opened << k; });
    // The menu runs newest first (K11, K10, K9, K8), so the action at index 3 opens K8.
    menu->actions().at(3)->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("K8")});

    // Side button 2 switches the heading to the recent-contacts list, and button 1 switches back
    // to the friend count.
    window->pressSideButton(2);
    EXPECT_EQ(child<QLabel>("lbMyFriend")->text(), QStringLiteral("最近联系的好友"));
    EXPECT_TRUE(t->isVisible());
    window->pressSideButton(1);
    EXPECT_EQ(child<QLabel>("lbMyFriend")->text(), QStringLiteral("我的好友(在线人数: 1)"));

    // Names come from the roster when it knows them; a key is shown only where no name is known.
    TUserCard li;
    li.UserMac = QStringLiteral("CCCC00000003");
    li.UserName = QStringLiteral("李四");
    li.UserIP = QStringLiteral("127.0.0.9");
    li.UserPCName = QStringLiteral("lipc");
    li.UserGroup = QStringLiteral("市场部");
    li.UserHead = QStringLiteral("2");
    // Only li's key is known to the roster, so li's name can come from there.
    ASSERT_TRUE(c.roster().ApplyUserCard(li, li.UserIP));
    // Both are added with empty names; newest first, the unknown K12 shows its key at row 0 and li
    // shows the roster name at row 1.
    c.roster().AddRecentContact(li.UserMac, QString(), false, false);
    c.roster().AddRecentContact(QStringLiteral("K12"), QString(), false, false);
    EXPECT_EQ(t->topLevelItem(0)->text(0), QStringLiteral("K12"));
    EXPECT_EQ(t->topLevelItem(1)->text(0), QStringLiteral("李四"));
    // li's row has a tooltip that is PlainToolTip applied to the key.
    EXPECT_EQ(t->topLevelItem(1)->toolTip(0), PlainToolTip(li.UserMac));
}
