// SPDX-License-Identifier: GPL-3.0-or-later
// The new-group window driven through its widgets.
#include "groupsuifixture.h"

#include "groups/core/groups.h"
#include "groups/ui/colleaguelist.h"
#include "groups/ui/newgroupwindow.h"
#include "peers/core/peerrecords.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace qor;
using namespace qor::test;

namespace {

// The window is created and shown in SetUp. Tests hide and show it again to get a fresh form: a
// new number, cleared fields and a rebuilt list.
class NewGroupWindow : public GroupsUiFixture {
protected:
    void SetUp() override
    {
        GroupsUiFixture::SetUp();
        window = std::make_unique<TfrmNewGroup>(*client);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        GroupsUiFixture::TearDown();
    }
    QLineEdit *edit(const char *name) const { return child<QLineEdit>(window.get(), name); }
    QPlainTextEdit *memoOf(const char *name) const { return child<QPlainTextEdit>(window.get(), name); }
    TColleagueList *list() const { return child<TColleagueList>(window.get(), "lvUserList"); }
    void click(const char *name) const { child<QPushButton>(window.get(), name)->click(); }
    QTreeWidgetItem *row(const QString &mac) const { return list()->rowOf(mac); }
    // Gives the column-0 text of each ticked row, in list order.
    QStringList tickedNames() const
    {
        QStringList names;
        for (QTreeWidgetItem *r : list()->rows())
            if (TColleagueList::ticked(r))
                names << r->text(0);
        return names;
    }
    // Fills a name and matching owner and admin password pairs, so the form passes every check
    // until a case breaks one of them.
    void fillValid()
    {
        typeText(edit("edtGroupName"), QStringLiteral("项目组"));
        for (const char *name : {"edtOwnPwd", "edtOwnPwdConfirm"})
            typeText(edit(name), kOwnerSecret);
        for (const char *name : {"edtAdminPwd", "edtAdminPwdConfirm"})
            typeText(edit(name), kAdminSecret);
    }
    // Presses OK answering the message box it shows; what it showed.
    BoxSeen pressOk()
    {
        BoxSeen seen;
        // The answer is armed before the click because the box is modal; the driver must outlive
        // the click to dismiss it.
        const ModalDriver answer = answerBox(true, &seen);
        click("btnOK");
        // Stops on either outcome: a box was seen (a failed check) or the window hid (the group
        // was created).
        waitUntil([&] { return seen.seen || !window->isVisible(); });
        return seen;
    }

    std::unique_ptr<TfrmNewGroup> window;
};

TEST_F(NewGroupWindow, ShowsFreshFieldsAndTheColleaguesWithTheOwnRowTicked)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("新建群"));
    QLineEdit *number = edit("edtGroupID");
    EXPECT_TRUE(number->isReadOnly());
    // The number is 20 characters and ends with the last two characters of the own mac.
    EXPECT_EQ(number->text().size(), 20);
    EXPECT_TRUE(number->text().endsWith(kSelf.right(2)));
    EXPECT_EQ(edit("edtGroupName")->maxLength(), 20);
    for (const char *name : {"edtOwnPwd", "edtOwnPwdConfirm", "edtAdminPwd", "edtAdminPwdConfirm"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(edit(name)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit(name)->maxLength(), 10);
    }
    // Of 90 typed characters the note keeps 80.
    typeText(memoOf("memGroupNote"), QString(90, QLatin1Char('x')));
    EXPECT_EQ(memoOf("memGroupNote")->toPlainText().size(), 80);

    const QTreeWidgetItem *header = list()->headerItem();
    EXPECT_EQ(header->text(0), QStringLiteral("用户名"));
    EXPECT_EQ(header->text(1), QStringLiteral("组名"));
    EXPECT_EQ(header->text(2), QStringLiteral("IP地址"));
    EXPECT_EQ(header->text(3), QStringLiteral("主机名"));
    EXPECT_TRUE(list()->isColumnHidden(4));
    // Three rows: the own row, B and C.
    ASSERT_EQ(list()->topLevelItemCount(), 3);
    EXPECT_EQ(row(kB)->text(1), QStringLiteral("研发部"));
    EXPECT_EQ(row(kB)->text(2), kBIp);
    EXPECT_EQ(row(kB)->text(3), QStringLiteral("张三-pc"));
    EXPECT_TRUE(TColleagueList::ticked(row(kSelf)));
    EXPECT_FALSE(TColleagueList::ticked(row(kB)));
    EXPECT_TRUE(window->ownTicked());

    // Shown again: new number, cleared fields, the list made again.
    typeText(edit("edtGroupName"), QStringLiteral("旧的"));
    TColleagueList::setTicked(row(kB), true);
    const QString first = number->text();
    window->hide();
    // Hiding and showing resets the form; only the own row, named "mypc", is ticked again.
    window->show();
    EXPECT_NE(number->text(), first);
    EXPECT_TRUE(edit("edtGroupName")->text().isEmpty());
    EXPECT_EQ(tickedNames(), QStringList{QStringLiteral("mypc")});
}

TEST_F(NewGroupWindow, ListButtonsAndHeaderClicks)
{
    struct Step {
        const char *button;
        int ticked;
        bool own;
    };
    // The steps run in sequence, each acting on the previous state: all gives 3; invert gives 0,
    // then 3; none gives 0; refresh rebuilds with only the own row (1). ownTicked follows the own
    // row throughout.
    for (const Step &s : {Step{"btnSelectAll", 3, true}, Step{"btnInvert", 0, false}, Step{"btnInvert", 3, true},
                          Step{"btnSelectNone", 0, false}, Step{"btnRefresh", 1, true}}) {
        SCOPED_TRACE(s.button);
        click(s.button);
        EXPECT_EQ(tickedNames().size(), s.ticked);
        EXPECT_EQ(window->ownTicked(), s.own);
    }
    QHeaderView *header = list()->header();
    const auto clickHeader = [&](int column) {
        // Clicks the middle of the section in header-viewport coordinates, as a user would.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    const auto column = [&](int c) {
        QStringList texts;
        for (QTreeWidgetItem *r : list()->rows())
            texts << r->text(c);
        return texts;
    };
    const QStringList ascending{QStringLiteral("10.0.0.1"), kBIp, kCIp};
    clickHeader(2);
    EXPECT_EQ(column(2), ascending);
    clickHeader(2);
    EXPECT_EQ(column(2), (QStringList{kCIp, kBIp, QStringLiteral("10.0.0.1")}));
    // Sorting by column 0 in between makes the next click on column 2 start ascending again.
    clickHeader(0); // another column starts ascending again
    clickHeader(2);
    EXPECT_EQ(column(2), ascending);
}

TEST_F(NewGroupWindow, OkChecksInOrderAndKeepsTheWindow)
{
    struct Case {
        const char *what;
        std::function<void()> change;
        QString message;
        const char *focus;    // the field focused afterwards, if any
        const char *cleared2; // the pair of fields cleared, if any
    };
    // The checks run in order, so each case breaks one field of an otherwise valid form. "nobody
    // ticked" also unticks the own row, which gives the same message as clearing it directly.
    const std::vector<Case> cases{
        {"empty number", [&] { edit("edtGroupID")->clear(); }, QStringLiteral("群组号码不能为空！"), nullptr, nullptr},
        {"blank name", [&] { edit("edtGroupName")->setText(QStringLiteral("   ")); },
         QStringLiteral("群组名称不能为空！"), "edtGroupName", nullptr},
        {"owner passwords", [&] { typeText(edit("edtOwnPwdConfirm"), QStringLiteral("x")); },
         QStringLiteral("群主密码不一致！"), "edtOwnPwd", "edtOwnPwdConfirm"},
        {"admin passwords", [&] { edit("edtAdminPwd")->clear(); }, QStringLiteral("管理员密码不一致！"), "edtAdminPwd",
         "edtAdminPwdConfirm"},
        {"own row cleared", [&] { TColleagueList::setTicked(row(kSelf), false); }, QStringLiteral("群必须包含自己！"),
         nullptr, nullptr},
        {"nobody ticked", [&] { click("btnSelectNone"); }, QStringLiteral("群必须包含自己！"), nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Hiding and showing gives each case a fresh form before it is filled.
        window->hide();
        window->show();
        fillValid();
        TColleagueList::setTicked(row(kB), true);
        c.change();
        const BoxSeen seen = pressOk();
        EXPECT_EQ(seen.text, c.message);
        EXPECT_EQ(seen.caption, QStringLiteral("提示"));
        // Every refusal shows an information box with a single OK (no cancel) and keeps the window
        // open.
        EXPECT_EQ(seen.icon, 1); // information
        EXPECT_FALSE(seen.cancel);
        EXPECT_TRUE(window->isVisible());
        if (c.focus) {
            EXPECT_EQ(window->focusWidget(), edit(c.focus));
        }
        if (c.cleared2) {
            // A password mismatch empties both fields of its pair and puts focus on the first one.
            EXPECT_TRUE(edit(c.focus)->text().isEmpty());
            EXPECT_TRUE(edit(c.cleared2)->text().isEmpty());
        }
    }
    // Across all the refused cases, no group was created and nothing was sent.
    EXPECT_TRUE(client->roster().groups().isEmpty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(NewGroupWindow, CreatesTheGroupAndInvitesTheTickedColleagues)
{
    struct Case {
        const char *what;
        QStringList tick;
        QStringList invited;
    };
    const Case cases[] = {
        {"only the own row", {}, {}},
        {"with a colleague", {kC}, {kCIp}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        window->hide();
        window->show();
        // The number is read after show() because each show makes a new one.
        const QString id = edit("edtGroupID")->text();
        fillValid();
        typeText(memoOf("memGroupNote"), QStringLiteral("明天开会"));
        typeText(memoOf("memGroupMemo"), QStringLiteral("项目讨论"));
        for (const QString &mac : c.tick)
            TColleagueList::setTicked(row(mac), true);
        const BoxSeen seen = pressOk();
        EXPECT_FALSE(seen.seen) << seen.text.toStdString();
        EXPECT_FALSE(window->isVisible());
        const TGroupEntry *g = client->roster().group(id);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->card.GroupName, QStringLiteral("项目组"));
        EXPECT_EQ(g->card.GroupNote, QStringLiteral("明天开会"));
        EXPECT_EQ(g->card.GroupMemo, QStringLiteral("项目讨论"));
        EXPECT_EQ(g->card.GroupOwnPWD, kOwnerSecret);
        EXPECT_EQ(g->card.GroupAdminPWD, kAdminSecret);
        // Even with a colleague invited, members holds only the own mac.
        EXPECT_EQ(g->members, QStringList{kSelf});
        QStringList invited;
        // Each invite goes to the colleague's IP with the group id in extraKey; the own row gets
        // none.
        for (const Sent &s : sentOf(mtGroupInvite)) {
            invited << s.target;
            EXPECT_EQ(s.extraKey, id);
        }
        EXPECT_EQ(invited, c.invited);
    }
}

} // namespace
