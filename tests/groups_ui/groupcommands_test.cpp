// SPDX-License-Identifier: GPL-3.0-or-later
// The "我的群" page: the group tree's captions, its menu and the windows the
// commands open.
#include "groupsuifixture.h"

#include "groups/core/groups.h"
#include "groups/ui/checkpwd.h"
#include "groups/ui/groupinfowindow.h"
#include "groups/ui/groupmemberwindow.h"
#include "groups/ui/newgroupwindow.h"
#include "groups/ui/showgroupinfo.h"
#include "peers/core/peerrecords.h"
#include "shell/ui/groupcommands.h"
#include "shell/ui/grouptree.h"
#include "widgets/friendinfo.h"
#include "widgets/headimages.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace qor;
using namespace qor::test;

namespace {

// Id of the group every GroupPage test starts with; SetUp stores it under the caption "项目组" and
// makes B a member.
const QString kG1 = QStringLiteral("G1");

// Builds a top-level window holding one page with a TGroupTree and the TGroupCommands bound to it.
// It then stores group kG1 with B accepted, so each test starts from a two-member group and an
// empty sent log.
class GroupPage : public GroupsUiFixture {
protected:
    void SetUp() override
    {
        GroupsUiFixture::SetUp();
        // The tree keeps a reference to these head images, so they are made first and, in
        // TearDown, freed only after the window and its tree are gone.
        heads = std::make_unique<THeadImages>(client->heads());
        window = std::make_unique<QWidget>();
        auto *page = new QWidget(window.get());
        (new QVBoxLayout(window.get()))->addWidget(page);
        window->resize(300, 400);
        auto *layout = new QVBoxLayout(page);
        tree = new TGroupTree(*client, *heads, page);
        layout->addWidget(tree);
        // The last argument receives the MAC list a group send starts with; it is kept in
        // groupSendKeys so tests can read what "群发文件" preselected.
        commands = new TGroupCommands(*client, *tree, page, window.get(),
                                      [this](const QStringList &macs) { groupSendKeys = macs; });
        window->show();
        // The card is kept so tests can add more members, such as C, with the same card B
        // accepted.
        card = makeGroup(kG1, QStringLiteral("项目组"));
        ASSERT_TRUE(client->groups().AcceptMemberCard(kB, card));
        // Storing and accepting may log messages; clearing here leaves only what each test itself
        // sends.
        sent.clear();
    }
    void TearDown() override
    {
        // The window goes first because the tree inside it still refers to heads.
        window.reset();
        heads.reset();
        GroupsUiFixture::TearDown();
    }
    // Top-level captions in the tree's own order, so tests see both the text and the sorting.
    QStringList captions() const
    {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(0);
        return texts;
    }
    // findChild searches recursively, so this finds any action TGroupCommands created anywhere
    // under the window, by object name.
    QAction *action(const char *name) const { return window->findChild<QAction *>(QLatin1String(name)); }
    // prepareMenu(nullptr) stands for a click on empty space; only visible, non-separator entries
    // are listed, in menu order.
    QStringList visibleActions(const QTreeWidgetItem *node) const
    {
        QStringList names;
        for (QAction *a : commands->prepareMenu(node)->actions())
            if (a->isVisible() && !a->isSeparator())
                names << a->text();
        return names;
    }

    std::unique_ptr<THeadImages> heads;
    std::unique_ptr<QWidget> window;
    TGroupTree *tree = nullptr;
    TGroupCommands *commands = nullptr;
    TGroupCard card;
    QStringList groupSendKeys;
};

TEST_F(GroupPage, GroupCaptionFollowsTheCardAndTheMembers)
{
    // G2 holds only its creator, so it shows "(1)". Because "Mid" comes before "项目组", the tree is
    // ordered by caption and not by creation.
    makeGroup(QStringLiteral("G2"), QStringLiteral("Mid"));
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Mid(1)"), QStringLiteral("项目组(2)")}));
    // Accepting C with the same card raises the count from 2 to 3 at once.
    ASSERT_TRUE(client->groups().AcceptMemberCard(kC, card));
    EXPECT_EQ(captions().at(1), QStringLiteral("项目组(3)"));
    ASSERT_TRUE(client->groups().RemoveMember(kB, kG1));
    EXPECT_EQ(captions().at(1), QStringLiteral("项目组(2)"));

    TGroupCard renamed = client->roster().group(kG1)->card;
    renamed.GroupName = QStringLiteral("Alpha");
    // The edit runs at owner level with both secrets. The caption changes as soon as EditGroup
    // returns Sent, and "Alpha" now sorts before "Mid".
    ASSERT_EQ(client->groups().EditGroup(renamed, glOwner, kOwnerSecret, kAdminSecret), TGroups::EditResult::Sent);
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Alpha(2)"), QStringLiteral("Mid(1)")}));
    // The two children left are self and C, since B was removed.
    EXPECT_EQ(tree->groupNode(kG1)->childCount(), 2);
}

TEST_F(GroupPage, MenuFitsTheNodeAndGroupSendPreselects)
{
    const QStringList general{QStringLiteral("创建新群"), QStringLiteral("查看网内群信息")};
    QTreeWidgetItem *group = tree->groupNode(kG1);
    // Empty space offers only the two general commands.
    EXPECT_EQ(visibleActions(nullptr), general);
    EXPECT_EQ(visibleActions(group), QStringList({QStringLiteral("群资料管理"), QStringLiteral("群成员管理"),
                                                  QStringLiteral("退出该群"), QStringLiteral("群发文件")}) +
                                         general);
    // From a group node, the group send preselects every member in tree order: self, then B.
    action("nGroupSendFiles")->trigger();
    EXPECT_EQ(groupSendKeys, (QStringList{kSelf, kB}));

    EXPECT_EQ(visibleActions(tree->memberNode(kG1, kB)),
              QStringList({QStringLiteral("好友信息"), QStringLiteral("群发文件")}) + general);
    // From a member node, only that member is preselected.
    action("nGroupSendFiles")->trigger();
    EXPECT_EQ(groupSendKeys, QStringList{kB});
    action("nMemberInfo")->trigger();
    TfrmFriendInfo *shown = nullptr;
    // The friend-info window opens as a visible top-level widget, so the test scans for it. It is
    // deleted afterwards so it cannot turn up in later scans.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *i = qobject_cast<TfrmFriendInfo *>(w); i && i->isVisible())
            shown = i;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("好友 张三 的详细信息"));
    delete shown;

    // The own row lacks "好友信息"; only group send and the general commands remain.
    EXPECT_EQ(visibleActions(tree->memberNode(kG1, kSelf)), QStringList{QStringLiteral("群发文件")} + general);
}

TEST_F(GroupPage, DoubleClickOpensTheGroupOrTheMembersChat)
{
    QSignalSpy groupChats(tree, &TGroupTree::groupChatRequested);
    QSignalSpy chats(tree, &TGroupTree::chatRequested);
    const auto doubleClick = [&](QTreeWidgetItem *node) {
        // What a mouse sends: a click, then a press that is also a double click.
        tree->expandAll();
        const QPoint at = tree->visualItemRect(node).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(tree->groupNode(kG1));
    doubleClick(tree->memberNode(kG1, kB));
    doubleClick(tree->memberNode(kG1, kSelf)); // no chat with oneself
    // One signal of each kind means double-clicking one's own row emitted neither.
    ASSERT_EQ(groupChats.size(), 1);
    EXPECT_EQ(groupChats.at(0).at(0).toString(), kG1);
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats.at(0).at(0).toString(), kB);
}

TEST_F(GroupPage, LeaveAsksFirst)
{
    struct Case {
        bool yes;
        size_t leaves;
    };
    // First answered No, then Yes; only the Yes pass may send exactly one leave message.
    for (const Case &c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.yes);
        // prepareMenu ties the action to the group node before it is triggered.
        commands->prepareMenu(tree->groupNode(kG1));
        BoxSeen seen;
        // The answer is set up before trigger, because the question box is modal and trigger
        // returns only after it closes.
        const ModalDriver answer = answerBox(c.yes, &seen);
        action("nExitGroup")->trigger();
        EXPECT_TRUE(seen.seen);
        EXPECT_EQ(seen.text, QStringLiteral("确定退出群 “项目组”？"));
        EXPECT_EQ(seen.caption, QStringLiteral("询问"));
        EXPECT_EQ(seen.icon, 0); // question
        EXPECT_TRUE(seen.cancel);
        const auto leaves = sentOf(mtGroupLeave);
        ASSERT_EQ(leaves.size(), c.leaves);
        if (c.leaves) {
            // The leave message is addressed to this client's own IP and key, with the group id as
            // extra key.
            EXPECT_EQ(leaves[0].target, kSelfIp);
            EXPECT_EQ(leaves[0].peerKey, kSelf);
            EXPECT_EQ(leaves[0].extraKey, kG1);
        }
    }
    // The message comes back to this client, which drops the group.
    client->router().Dispatch(message(mtGroupLeave, kSelf, kSelfIp, QString(), nullptr, kG1));
    EXPECT_EQ(tree->groupNode(kG1), nullptr);
    EXPECT_EQ(sentOf(mtGroupLeft).size(), 1u);
}

TEST_F(GroupPage, DetailsAndMembersOpenAtTheLevelOfThePassword)
{
    struct Case {
        const char *what;
        const char *action;
        const char *radio;
        QString password; // empty with a radio: the dialog is cancelled
        bool opens;
        bool editable;
    };
    // Each case says which radio the password dialog gets, or none to cancel it, and whether the
    // next window opens and is editable.
    const Case cases[] = {
        {"details as administrator", "nGroupInfo", "rbAdmin", kAdminSecret, true, true},
        {"details as member", "nGroupInfo", "rbMember", QString(), true, false},
        {"details cancelled", "nGroupInfo", nullptr, QString(), false, false},
        {"members as owner", "nGroupMember", "rbOwner", kOwnerSecret, true, true},
        {"members as member", "nGroupMember", "rbMember", QString(), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        commands->prepareMenu(tree->groupNode(kG1));
        int step = 0;
        bool opened = false, editable = false;
        // Step 0 handles only the password dialog. After OK the callback returns false, so the
        // window opened at the chosen level reaches this same callback.
        const ModalDriver drive = driveModal([&](QWidget *w) {
            if (step == 0) {
                auto *pwd = qobject_cast<TfrmCheckPwd *>(w);
                if (!pwd)
                    return false;
                step = 1;
                if (!c.radio) {
                    pwd->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
                    return true;
                }
                pwd->findChild<QRadioButton *>(QLatin1String(c.radio))->click();
                typeText(pwd->findChild<QLineEdit *>(QStringLiteral("edtPassword")), c.password);
                pwd->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
                return false;
            }
            if (auto *info = qobject_cast<TfrmGroupInfo *>(w)) {
                opened = true;
                // The details window shows its level by a read-only group name; the members window
                // shows it by whether OK is enabled.
                editable = !info->findChild<QLineEdit *>(QStringLiteral("edtGroupName"))->isReadOnly();
                info->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
                return true;
            }
            if (auto *members = qobject_cast<TfrmGroupMember *>(w)) {
                opened = true;
                editable = members->findChild<QPushButton *>(QStringLiteral("btnOK"))->isEnabled();
                members->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
                return true;
            }
            return false;
        });
        // Trigger runs the whole chain: password, then details or members window, each closed by
        // this driver.
        action(c.action)->trigger();
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(editable, c.editable);
        // After each case no modal is left, and no dialog remains parented under the window.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(window->findChildren<QDialog *>().isEmpty()); // freed when closed
    }
    // All five cases end in Cancel, so nothing may have been sent.
    EXPECT_TRUE(sent.empty());
}

TEST_F(GroupPage, CreateAndNetworkListShowTheirSingleWindows)
{
    // The page button and the nCreateGroup action share one TfrmNewGroup instance.
    window->findChild<QPushButton *>(QStringLiteral("btnCreateGroup"))->click();
    TfrmNewGroup &created = commands->newGroupWindow();
    EXPECT_TRUE(created.isVisible());
    auto *name = created.findChild<QLineEdit *>(QStringLiteral("edtGroupName"));
    typeText(name, QStringLiteral("ab"));
    action("nCreateGroup")->trigger(); // the open window comes forward as it is
    EXPECT_EQ(&commands->newGroupWindow(), &created);
    EXPECT_TRUE(created.isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("ab"));
    created.close();
    action("nCreateGroup")->trigger(); // shown again: fresh
    EXPECT_TRUE(name->text().isEmpty());

    action("nShowGroupInfo")->trigger();
    EXPECT_TRUE(commands->showGroupInfoWindow().isVisible());
    // Opening the network list sends one list query.
    EXPECT_EQ(sentOf(mtGroupListQuery).size(), 1u);
    commands->showGroupInfoWindow().close();
    // Closing the list window ends the network search.
    EXPECT_FALSE(client->groups().networkGroups().active());
}

} // namespace
