// SPDX-License-Identifier: GPL-3.0-or-later
// The password dialog, the details window and the members window.
#include "groupsuifixture.h"

#include "groups/core/groups.h"
#include "groups/ui/checkpwd.h"
#include "groups/ui/colleaguelist.h"
#include "groups/ui/groupinfowindow.h"
#include "groups/ui/groupmemberwindow.h"
#include "peers/core/peerrecords.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace qor;
using namespace qor::test;

namespace {

// Long-form group id; the details window must show it unchanged in edtGroupID.
const QString kGroup = QStringLiteral("12345626030709050401");

// Stores the group before each test; card is that stored copy, carrying kOwnerSecret and
// kAdminSecret.
class GroupDialogs : public GroupsUiFixture {
protected:
    void SetUp() override
    {
        GroupsUiFixture::SetUp();
        card = makeGroup(kGroup, QStringLiteral("项目组"));
    }
    TGroupCard card;
};

TEST_F(GroupDialogs, PasswordDialogGivesTheLevelOfTheRightPassword)
{
    struct Case {
        const char *radio;
        QString typed;
        int level; // -1: refused
    };
    // Member needs no password. Owner and admin accept only their own secret; swapped, empty or
    // lengthened secrets are refused.
    const Case cases[] = {
        {"rbMember", QString(), glMember},
        {"rbOwner", kOwnerSecret, glOwner},
        {"rbAdmin", kAdminSecret, glAdmin},
        {"rbOwner", kAdminSecret, -1},
        {"rbAdmin", kOwnerSecret, -1},
        {"rbOwner", QString(), -1},
        {"rbAdmin", kAdminSecret + QStringLiteral("x"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.radio) + " " + c.typed.toStdString());
        // A new dialog per case, so the checks below see its initial state: member chosen,
        // password disabled and masked.
        TfrmCheckPwd dlg(card);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("密码确认"));
        auto *password = child<QLineEdit>(&dlg, "edtPassword");
        EXPECT_TRUE(child<QRadioButton>(&dlg, "rbMember")->isChecked());
        EXPECT_FALSE(password->isEnabled());
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        child<QRadioButton>(&dlg, c.radio)->click();
        // The password field is enabled for owner and admin, and stays disabled for member.
        EXPECT_EQ(password->isEnabled(), c.level != glMember);
        typeText(password, c.typed);
        BoxSeen seen;
        const ModalDriver answer = answerBox(true, &seen);
        child<QPushButton>(&dlg, "btnOK")->click();
        // An accepted password closes the dialog without a message box and reports the chosen
        // level.
        if (c.level >= 0) {
            EXPECT_FALSE(seen.seen);
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(dlg.level(), c.level);
        } else {
            // On refusal the dialog stays open with the wrong text selected and focused for
            // retyping; Cancel then leaves level -1.
            ASSERT_TRUE(waitUntil([&] { return seen.seen; }));
            EXPECT_EQ(seen.text, QStringLiteral("您输入的密码不正确！"));
            EXPECT_EQ(seen.caption, QStringLiteral("提示"));
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(password->selectedText(), c.typed);
            EXPECT_EQ(dlg.focusWidget(), password);
            child<QPushButton>(&dlg, "btnCancel")->click();
            EXPECT_EQ(dlg.level(), -1);
        }
    }
}

TEST_F(GroupDialogs, DetailsAreEditableByLevel)
{
    struct Case {
        int level;
        bool admin, owner;
    };
    for (const Case &c : {Case{glOwner, true, true}, Case{glAdmin, true, false}, Case{glMember, false, false}}) {
        SCOPED_TRACE(c.level);
        TfrmGroupInfo dlg(*client, card, c.level);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("修改群资料"));
        const auto edit = [&](const char *name) { return child<QLineEdit>(&dlg, name); };
        EXPECT_EQ(edit("edtGroupID")->text(), kGroup);
        // These values come from makeGroup: creator "mypc" and the date part of its creation time.
        // Nothing has edited the group, so the edit date is empty.
        EXPECT_EQ(edit("edtCreateName")->text(), QStringLiteral("mypc"));
        EXPECT_EQ(edit("edtCreateDate")->text(), QStringLiteral("2026-03-07"));
        EXPECT_EQ(edit("edtEditDate")->text(), QString());
        EXPECT_EQ(child<QPlainTextEdit>(&dlg, "memGroupNote")->toPlainText(), QStringLiteral("公告"));
        // Id, creator and edit history are read-only at every level.
        for (const char *name : {"edtGroupID", "edtCreateName", "edtCreateDate", "edtEditName", "edtEditDate"})
            EXPECT_TRUE(edit(name)->isReadOnly()) << name;
        // Name, admin password and texts are editable at admin level and above.
        for (const char *name : {"edtGroupName", "edtAdminPwd", "edtAdminPwdConfirm"})
            EXPECT_EQ(edit(name)->isReadOnly(), !c.admin) << name;
        for (const char *name : {"memGroupNote", "memGroupMemo"})
            EXPECT_EQ(child<QPlainTextEdit>(&dlg, name)->isReadOnly(), !c.admin) << name;
        // Only the owner may change the owner password.
        for (const char *name : {"edtOwnPwd", "edtOwnPwdConfirm"})
            EXPECT_EQ(edit(name)->isReadOnly(), !c.owner) << name;
    }
}

TEST_F(GroupDialogs, DetailsOkSendsAtOwnerAndAdminLevelOnly)
{
    struct Case {
        const char *what;
        int level;
        std::function<void(TfrmGroupInfo &)> change;
        QString message; // empty: closes
        const char *focus;
        int updates;
        QString name; // the held name afterwards
    };
    const auto setText = [](TfrmGroupInfo &d, const char *name, const QString &text) {
        child<QLineEdit>(&d, name)->setText(text);
    };
    // member: OK closes without sending. Mismatched confirmations show a message, keep the dialog
    // open and focus the first field. An admin rename sends one update.
    const std::vector<Case> cases{
        {"member",
         glMember,
         [&](TfrmGroupInfo &d) { setText(d, "edtGroupName", QStringLiteral("改名")); },
         {},
         nullptr,
         0,
         QStringLiteral("项目组")},
        {"owner passwords differ", glOwner,
         [&](TfrmGroupInfo &d) { setText(d, "edtOwnPwdConfirm", QStringLiteral("x")); },
         QStringLiteral("群主密码确认不正确，请重新输入！"), "edtOwnPwd", 0, QStringLiteral("项目组")},
        {"admin passwords differ", glAdmin, [&](TfrmGroupInfo &d) { setText(d, "edtAdminPwd", QStringLiteral("new")); },
         QStringLiteral("管理员密码确认不正确，请重新输入！"), "edtAdminPwd", 0, QStringLiteral("项目组")},
        {"admin renames",
         glAdmin,
         [&](TfrmGroupInfo &d) { setText(d, "edtGroupName", QStringLiteral("新名字")); },
         {},
         nullptr,
         1,
         QStringLiteral("新名字")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        // Each case starts from the roster's current card, so the rename can only show in the last
        // case.
        TfrmGroupInfo dlg(*client, client->roster().group(kGroup)->card, c.level);
        dlg.show();
        c.change(dlg);
        BoxSeen seen;
        const ModalDriver answer = answerBox(true, &seen);
        child<QPushButton>(&dlg, "btnOK")->click();
        if (c.message.isEmpty()) {
            EXPECT_FALSE(seen.seen);
            EXPECT_FALSE(dlg.isVisible());
        } else {
            ASSERT_TRUE(waitUntil([&] { return seen.seen; }));
            EXPECT_EQ(seen.text, c.message);
            EXPECT_EQ(seen.caption, QStringLiteral("提示"));
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(dlg.focusWidget(), child<QLineEdit>(&dlg, c.focus));
        }
        // Both counts together mean the only messages sent are the expected updates.
        EXPECT_EQ(int(sentOf(mtGroupUpdate).size()), c.updates);
        EXPECT_EQ(int(sent.size()), c.updates);
        EXPECT_EQ(client->roster().group(kGroup)->card.GroupName, c.name);
    }
    // The rename records this client's own user name as the editor.
    EXPECT_EQ(client->roster().group(kGroup)->card.EditName, client->roster().ownCard().UserName);
}

// B is accepted beforehand, so the window opens with self and B ticked; sent is cleared so only
// the window's messages count.
class MemberWindow : public GroupDialogs {
protected:
    void SetUp() override
    {
        GroupDialogs::SetUp();
        ASSERT_TRUE(client->groups().AcceptMemberCard(kB, card)); // B is a member already
        sent.clear();
    }
};

TEST_F(MemberWindow, OkSendsInvitesAndLeavesForChangedRowsOnly)
{
    TfrmGroupMember dlg(*client, card, glAdmin);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("成员列表管理"));
    auto *list = child<TColleagueList>(&dlg, "lvMember");
    const QTreeWidgetItem *header = list->headerItem();
    EXPECT_EQ((QStringList{header->text(0), header->text(1), header->text(2), header->text(3)}),
              (QStringList{QStringLiteral("用户名"), QStringLiteral("组名"), QStringLiteral("主机名"),
                           QStringLiteral("IP地址")}));
    // Three rows: self and the two peers added by the fixture.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->tickedKeys().size(), 2);
    EXPECT_TRUE(TColleagueList::ticked(list->rowOf(kSelf)));
    EXPECT_TRUE(TColleagueList::ticked(list->rowOf(kB)));
    EXPECT_FALSE(TColleagueList::ticked(list->rowOf(kC)));

    child<QPushButton>(&dlg, "btnInvert")->click(); // self cleared, B cleared, C ticked
    // Self is ticked again, so only B (cleared) and C (ticked) differ from the stored members.
    // That yields one invite to C and one leave to B.
    TColleagueList::setTicked(list->rowOf(kSelf), true);
    child<QPushButton>(&dlg, "btnOK")->click();
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(sent.size(), 2u);
    const auto invites = sentOf(mtGroupInvite);
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0].target, kCIp);
    EXPECT_EQ(invites[0].peerKey, kC);
    const auto leaves = sentOf(mtGroupLeave);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].target, kBIp);
    EXPECT_EQ(leaves[0].extraKey, kGroup);
    // The lists change only when the answers come.
    EXPECT_TRUE(client->roster().isMember(kGroup, kB));
    EXPECT_FALSE(client->roster().isMember(kGroup, kC));
}

TEST_F(MemberWindow, NothingChangedOrMemberLevelSendsNothing)
{
    struct Case {
        const char *what;
        int level;
        bool okEnabled;
    };
    // The owner ticks and unticks C, selects all, then refreshes back to the members. No row
    // differs, so OK only closes. At member level OK is disabled, so the click does nothing.
    for (const Case &c : {Case{"owner, ticked and cleared again", glOwner, true}, Case{"member", glMember, false}}) {
        SCOPED_TRACE(c.what);
        TfrmGroupMember dlg(*client, card, c.level);
        dlg.show();
        auto *list = child<TColleagueList>(&dlg, "lvMember");
        auto *ok = child<QPushButton>(&dlg, "btnOK");
        EXPECT_EQ(ok->isEnabled(), c.okEnabled);
        TColleagueList::setTicked(list->rowOf(kC), true);
        TColleagueList::setTicked(list->rowOf(kC), false);
        child<QPushButton>(&dlg, "btnSelectAll")->click();
        child<QPushButton>(&dlg, "btnRefresh")->click(); // back to the members
        EXPECT_EQ(list->tickedKeys().size(), 2);
        ok->click();
        // The dialog closes only where OK was enabled.
        EXPECT_EQ(dlg.isVisible(), !c.okEnabled);
        EXPECT_TRUE(sent.empty());
    }
}

} // namespace
