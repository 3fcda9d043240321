// SPDX-License-Identifier: GPL-3.0-or-later
// The phone book and extension list pages driven as a user would: menus by
// level, the contact dialog, merging, deleting, import and export.
#include "directory/core/directory.h"
#include "directory/core/spreadsheet.h"
#include "directory/ui/agentpage.h"
#include "directory/ui/importstatus.h"
#include "directory/ui/linkmandialog.h"
#include "directory/ui/phonebookpage.h"
#include "talkfixture.h"

#include "common/datafolders.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "widgets/gradientheader.h"
#include "widgets/msgdlg.h"
#include "widgets/theme.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

using namespace qor;
using namespace qor::test;

namespace {

// phones uses the stored comma form, "number,flag," repeated, where flag 1 is what a number
// entered with the checkbox set produces (see the merge test); 王五 is given a bare number with no
// flag.
TLinkManInfo contact(const QString &name, const QString &group, const QString &sub, const QString &phones)
{
    TLinkManInfo m;
    m.name = name;
    m.group = group;
    m.subGroup = sub;
    m.phones = phones;
    return m;
}

// Fills the next contact dialog: name, numbers (a leading "+" marks one
// outside the local area), then OK.
void answerLinkman(const QString &name, const QStringList &numbers, QString *caption = nullptr)
{
    // The handler declines, by returning false, any modal that is not a TfrmLinkman.
    answerModal([=](QWidget *w) {
        auto *dlg = qobject_cast<TfrmLinkman *>(w);
        if (!dlg)
            return false;
        if (caption)
            *caption = dlg->windowTitle();
        dlg->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(name);
        auto *number = dlg->findChild<QLineEdit *>(QStringLiteral("edtAddNumber"));
        for (const QString &n : numbers) {
            // The checkbox is set for each number before its Return, so every number carries its
            // own flag; only the text after the "+" is typed, e.g. "+5555" types 5555 with the box
            // checked.
            dlg->findChild<QCheckBox *>(QStringLiteral("CheckBox"))->setChecked(n.startsWith(u'+'));
            number->setFocus();
            QTest::keyClicks(number, n.startsWith(u'+') ? n.mid(1) : n);
            QTest::keyClick(number, Qt::Key_Return);
        }
        // Pressing OK ends the dialog. Any message box that follows is answered by handlers the
        // test queued separately.
        dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return true;
    });
}

} // namespace

// Each test starts from a prepared data folder and a database that is upgraded and then opened. It
// holds three contacts, in 销售部/华东组, 销售部/华南组 and 技术部/平台组, and a phone book page that is shown and
// fully expanded.
class DirectoryPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrepareDataFolder());
        // Order matters: the schema is upgraded on the file before the connection used by every
        // test is opened.
        ASSERT_TRUE(TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()));
        ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
        for (TLinkManInfo m : {contact(QStringLiteral("张三"), QStringLiteral("销售部"), QStringLiteral("华东组"),
                                       QStringLiteral("1234,0,")),
                               contact(QStringLiteral("李四"), QStringLiteral("销售部"), QStringLiteral("华南组"),
                                       QStringLiteral("5678,1,")),
                               contact(QStringLiteral("王五"), QStringLiteral("技术部"), QStringLiteral("平台组"),
                                       QStringLiteral("13912345678"))})
            ASSERT_TRUE(directory.AddLinkman(m));
        // The page is built after the contacts are stored, so its tree already shows them.
        page = std::make_unique<TPhoneBookPage>(directory);
        // The height leaves room below the last node, which gives the "blank" menu case at (150,
        // 480) an empty spot to click.
        page->resize(300, 500);
        page->show();
        // Everything is expanded so that nested nodes have a visible rect for posOf.
        page->tree()->expandAll();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    // Walks a path of display texts from the root. Each step searches only the children of the
    // previous match, by exact text in the first column. For example, {"销售部","华东组"} finds 销售部 at
    // the top and then 华东组 beneath it. If any step finds nothing, the result is an invalid index.
    QModelIndex node(const QStringList &path) const
    {
        const QAbstractItemModel *m = page->tree()->model();
        QModelIndex at;
        for (const QString &text : path) {
            const QModelIndexList found = m->match(m->index(0, 0, at), Qt::DisplayRole, text, 1, Qt::MatchExactly);
            if (found.isEmpty())
                return {};
            at = found.first();
        }
        return at;
    }

    QPoint posOf(const QModelIndex &index) const { return page->tree()->visualRect(index).center(); }

    // Right-clicks at `pos` and returns the names of the menu items shown.
    QStringList menuItemsAt(const QPoint &pos)
    {
        // A null menu yields an empty list.
        QMenu *menu = page->menuAt(pos);
        QStringList shown;
        if (menu)
            for (QAction *a : menu->actions())
                if (a->isVisible() && !a->isSeparator())
                    shown << a->objectName();
        return shown;
    }

    // Goes through menuAt, as a right-click would, and ignores the menu. The *Click slots called
    // afterwards act on the node picked here.
    void select(const QModelIndex &index) { page->menuAt(posOf(index)); }

    // Reads the contacts from the database rather than from the tree. A failed read is a non-fatal
    // failure and returns the rows read so far.
    QList<TLinkManInfo> stored()
    {
        QList<TLinkManInfo> rows;
        EXPECT_TRUE(dm.GetLinkmen(rows));
        return rows;
    }

    // Members are built in declaration order: the temporary root, then dm, then directory on top
    // of dm, then the page. They are destroyed in reverse, so the page goes before the directory
    // and database it uses.
    TempDataRoot root;
    TDMOperate dm;
    TDirectory directory{dm};
    std::unique_ptr<TPhoneBookPage> page;
};

TEST_F(DirectoryPages, MenuShowsWhatTheNodeUnderTheCursorAllows)
{
    // Big and small groups offer the same items; only a group adds nDelGroup.
    const QStringList groupItems{QStringLiteral("AddLinkman"), QStringLiteral("ImportLinkman"),
                                 QStringLiteral("ExportLinkman"), QStringLiteral("nDelGroup"), QStringLiteral("N41")};
    const struct {
        const char *name;
        QPoint pos;
        QStringList items;
    } cases[] = {
        {"blank",
         QPoint(150, 480),
         {QStringLiteral("AddLinkman"), QStringLiteral("ImportLinkman"), QStringLiteral("ExportLinkman"),
          QStringLiteral("N41")}},
        {"big group", posOf(node({QStringLiteral("销售部")})), groupItems},
        {"small group", posOf(node({QStringLiteral("销售部"), QStringLiteral("华东组")})), groupItems},
        {"contact",
         posOf(node({QStringLiteral("销售部"), QStringLiteral("华东组"), QStringLiteral("张三")})),
         {QStringLiteral("AddLinkman"), QStringLiteral("EditLinkman"), QStringLiteral("DelLinkman"),
          QStringLiteral("N41")}},
        {"number",
         posOf(node(
             {QStringLiteral("销售部"), QStringLiteral("华东组"), QStringLiteral("张三"), QStringLiteral("1234")})),
         {}},
    };
    // SCOPED_TRACE tags each failure with its case name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menuItemsAt(c.pos), c.items);
    }
}

TEST_F(DirectoryPages, AddingASameNamedContactAsksAndCancelMerges)
{
    // Same name, same groups: Cancel merges the numbers into the existing contact.
    select(node({QStringLiteral("销售部"), QStringLiteral("华东组")}));
    QString caption;
    QStringList boxes;
    answerLinkman(QStringLiteral("张三"), {QStringLiteral("+5555")}, &caption);
    // The first box, the "already exists" question, is answered Cancel, which merges here. The
    // second box, the result, is acknowledged.
    answerMessageBoxes({false, true}, &boxes); // the question, then the result
    page->AddLinkmanClick();
    EXPECT_EQ(caption, QStringLiteral("添加联系人"));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("张三 已存在于联系人列表中，添加或修改？")));
    EXPECT_EQ(boxes[1], QStringLiteral("联系人修改成功！"));
    const QModelIndex zhang = node({QStringLiteral("销售部"), QStringLiteral("华东组"), QStringLiteral("张三")});
    ASSERT_TRUE(zhang.isValid());
    // After the merge 张三 has two number nodes, 1234 and the new 5555.
    EXPECT_EQ(page->tree()->model()->rowCount(zhang), 2);
    EXPECT_EQ(node({QStringLiteral("销售部"), QStringLiteral("华东组"), QStringLiteral("张三"), QStringLiteral("5555")})
                  .data(TPhoneBook::RegionRole),
              1);
    int named = 0;
    for (const TLinkManInfo &m : stored())
        if (m.name == QStringLiteral("张三")) {
            ++named;
            // The merged number is appended after the stored one, with flag 1 from the "+".
            EXPECT_EQ(m.phones, QStringLiteral("1234,0,5555,1,"));
        }
    // Exactly one stored 张三 confirms that the numbers were merged rather than a second row added.
    EXPECT_EQ(named, 1);

    // The same name in another small group is a new contact, without a question.
    select(node({QStringLiteral("销售部"), QStringLiteral("华南组")}));
    answerLinkman(QStringLiteral("张三"), {QStringLiteral("7777")});
    boxes.clear();
    answerMessageBoxes({true}, &boxes);
    page->AddLinkmanClick();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("联系人添加成功！")});
    EXPECT_TRUE(node({QStringLiteral("销售部"), QStringLiteral("华南组"), QStringLiteral("张三")}).isValid());
    // Four rows: the three from SetUp plus the new 张三 in 华南组.
    EXPECT_EQ(stored().size(), 4);
}

TEST_F(DirectoryPages, DialogRefusesAMissingNameOrNumberAndKeepsALoneNumberInTheEditBox)
{
    // 王五 was imported with one number and no region: no number node, and the
    // dialog puts the number into the edit box, where it must be added to count.
    const QModelIndex wang = node({QStringLiteral("技术部"), QStringLiteral("平台组"), QStringLiteral("王五")});
    // 王五's phones has no flag part, so the tree shows no number node under him.
    EXPECT_EQ(page->tree()->model()->rowCount(wang), 0);
    select(wang);
    QString first, second, done;
    answerModal([&](QWidget *w) {
        auto *dlg = qobject_cast<TfrmLinkman *>(w);
        if (!dlg)
            return false;
        auto *number = dlg->findChild<QLineEdit *>(QStringLiteral("edtAddNumber"));
        EXPECT_EQ(number->text(), QStringLiteral("13912345678"));
        auto *name = dlg->findChild<QLineEdit *>(QStringLiteral("edtName"));
        // A name of only spaces counts as missing.
        name->setText(QStringLiteral("  "));
        // Each box is queued just before its OK click, because every refusal shows a box while the
        // dialog stays open.
        answerMessageBox(true, &first);
        dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        name->setText(QStringLiteral("王五"));
        answerMessageBox(true, &second);
        // The name is now set, but the number is still only in the edit box and not in
        // lvNumberList, so the save is refused for a missing number.
        dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        // btnAdd moves the edit-box number into the list, which is what lets the last OK succeed.
        dlg->findChild<QToolButton *>(QStringLiteral("btnAdd"))->click();
        EXPECT_EQ(dlg->findChild<QTreeWidget *>(QStringLiteral("lvNumberList"))->topLevelItemCount(), 1);
        answerMessageBox(true, &done);
        dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return true;
    });
    page->EditLinkmanClick();
    EXPECT_EQ(first, QStringLiteral("联系人姓名不能为空！"));
    EXPECT_EQ(second, QStringLiteral("联系电话不能为空！"));
    EXPECT_EQ(done, QStringLiteral("联系人修改成功！"));
    // The node is looked up afresh after the save, and now has one number node.
    EXPECT_EQ(page->tree()->model()->rowCount(
                  node({QStringLiteral("技术部"), QStringLiteral("平台组"), QStringLiteral("王五")})),
              1);
}

TEST_F(DirectoryPages, DeletingTheLastContactRemovesItsEmptyGroups)
{
    select(node({QStringLiteral("技术部"), QStringLiteral("平台组"), QStringLiteral("王五")}));
    QStringList boxes;
    answerMessageBoxes({true, true}, &boxes);
    page->DelLinkmanClick();
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("确定删除联系人‘王五’？"), QStringLiteral("联系人‘王五’删除成功！")}));
    // 技术部 had only 平台组, and 平台组 had only 王五, so both groups disappear with him.
    EXPECT_FALSE(node({QStringLiteral("技术部")}).isValid());
    // 张三 and 李四 remain.
    EXPECT_EQ(stored().size(), 2);

    // A big group with everything under it.
    select(node({QStringLiteral("销售部")}));
    boxes.clear();
    answerMessageBoxes({true, true}, &boxes);
    // Deleting the big group takes both of its small groups and both contacts, leaving the tree
    // and the database empty.
    page->nDelGroupClick();
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("确定删除‘销售部’组及所有联系人？"),
                                  QStringLiteral("‘销售部’组及下属所有联系人删除成功！")}));
    EXPECT_EQ(page->tree()->model()->rowCount(), 0);
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(DirectoryPages, ExportCoversTheNodeLastPressedAndImportsBack)
{
    // Pressed last on a number: no dialog, nothing written.
    const QModelIndex number =
        node({QStringLiteral("销售部"), QStringLiteral("华东组"), QStringLiteral("张三"), QStringLiteral("1234")});
    // A left click, not select, sets the node that export covers.
    QTest::mouseClick(page->tree()->viewport(), Qt::LeftButton, {}, posOf(number));
    page->ExportLinkmanClick();
    // On a number node the export shows no file dialog and returns at once.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Pressed on the big group 销售部: its two contacts, as .xlsx.
    QTest::mouseClick(page->tree()->viewport(), Qt::LeftButton, {}, posOf(node({QStringLiteral("销售部")})));
    const QString file = root.file(QStringLiteral("sales.xlsx"));
    QString done;
    // The file dialog and the result box are answered before the export starts.
    answerFileDialog(file);
    answerMessageBox(true, &done);
    page->ExportLinkmanClick();
    // Polled, since the result box may come after ExportLinkmanClick returns.
    QTRY_COMPARE(done, QStringLiteral("文件导出成功！"));
    TSheet sheet;
    QString error;
    ASSERT_TRUE(readSheet(file, sheet, error)) << qPrintable(error);
    // Two rows, 张三 and 李四, from under 销售部.
    ASSERT_EQ(sheet.rows.size(), 2);
    EXPECT_EQ(sheet.rows[0].value(0), QStringLiteral("张三"));
    // Column 5 holds the phones in their stored form, flags included.
    EXPECT_EQ(sheet.rows[1].value(5), QStringLiteral("5678,1,"));

    // Imported again: the rows are added as they stand.
    answerFileDialog(file);
    page->ImportLinkmanClick();
    // 5 = the 3 contacts from SetUp plus the 2 imported rows, added without merging.
    QTRY_COMPARE(stored().size(), 5);
    // The tree is checked only after the import has stopped running.
    QTRY_VERIFY(!directory.importRunning());
    // 华东组 now holds two 张三 entries, the original and the imported one.
    EXPECT_EQ(page->tree()->model()->rowCount(node({QStringLiteral("销售部"), QStringLiteral("华东组")})), 2);
}

// Reuses the phone book fixture for its database and directory.
class AgentPage : public DirectoryPages {};

TEST_F(AgentPage, ImportSortExportAndClear)
{
    // The third row has a blank extension, and only two rows are expected in the list.
    TSheet sheet{{QStringLiteral("部门"), QStringLiteral("员工"), QStringLiteral("分机")},
                 {{QStringLiteral("销售部"), QStringLiteral("张三"), QStringLiteral("2")},
                  {QStringLiteral("技术部"), QStringLiteral("王五"), QStringLiteral("10")},
                  {QStringLiteral("技术部"), QStringLiteral("无分机"), QStringLiteral("  ")}}};
    const QString in = root.file(QStringLiteral("agents.xlsx"));
    QString error;
    ASSERT_TRUE(writeXlsx(in, sheet, error)) << qPrintable(error);
    TAgentPage agents(directory);
    agents.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&agents));
    EXPECT_NE(qobject_cast<TGradientHeader *>(agents.list()->horizontalHeader()), nullptr);
    // The first column has zero width, so it is not visible.
    EXPECT_EQ(agents.list()->horizontalHeader()->sectionSize(0), 0);
    answerFileDialog(in);
    agents.N12Click();
    // Read on a worker and stored in slices: the page shows its progress meanwhile.
    EXPECT_TRUE(agents.importStatus()->isVisible());
    QAbstractItemModel *model = agents.list()->model();
    QTRY_COMPARE(model->rowCount(), 2);
    QTRY_VERIFY(!agents.importStatus()->isVisible());

    // "分机" sorts as text, and a second click reverses it.
    const auto extensions = [model] {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, TExtensionList::ExtensionColumn).data().toString();
        return out;
    };
    QHeaderView *header = agents.list()->horizontalHeader();
    const QPoint onExtension(header->sectionViewportPosition(TExtensionList::ExtensionColumn) + 5, 5);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onExtension);
    // As text, "10" comes before "2" because '1' < '2'; compared as numbers, 2 would come first.
    EXPECT_EQ(extensions(), (QStringList{QStringLiteral("10"), QStringLiteral("2")}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onExtension);
    EXPECT_EQ(extensions(), (QStringList{QStringLiteral("2"), QStringLiteral("10")}));

    // The .xlsx filter appends its extension even to a name that has one.
    const QString chosen = root.file(QStringLiteral("list.xls"));
    answerModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog)
            return false;
        // Typed as a user would, once the filter is chosen: the dialog does
        // not always take a selected name that does not match its filter.
        dialog->selectNameFilter(dialog->nameFilters().value(1));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // If the filter did not take or the name edit cannot be found, the handler declines this
        // modal.
        if (dialog->selectedNameFilter() != dialog->nameFilters().value(1) || !name)
            return false;
        dialog->setDirectory(root.path());
        name->setText(QFileInfo(chosen).fileName());
        // The dialog is accepted only once it resolves the typed name to the expected path.
        if (dialog->selectedFiles().value(0) != chosen)
            return false;
        static_cast<QDialog *>(dialog)->accept();
        return true;
    });
    QString done;
    answerMessageBox(true, &done);
    agents.N18Click();
    QTRY_COMPARE(done, QStringLiteral("文件导出成功！"));
    TSheet out;
    // The file lands as list.xls.xlsx.
    ASSERT_TRUE(readSheet(chosen + QStringLiteral(".xlsx"), out, error))
        << qPrintable(error) << qPrintable(QDir(root.path()).entryList().join(u' '));
    // The three imported headings come back, and the export adds 状态 as the fourth.
    EXPECT_EQ(out.headings.mid(0, 4), (QStringList{QStringLiteral("部门"), QStringLiteral("员工"),
                                                   QStringLiteral("分机"), QStringLiteral("状态")}));
    EXPECT_EQ(out.rows.size(), 2);

    // Clearing asks first; Cancel keeps everything.
    answerMessageBox(false);
    agents.N37Click();
    EXPECT_EQ(model->rowCount(), 2);
    QStringList boxes;
    answerMessageBoxes({true, true}, &boxes);
    agents.N37Click();
    // Box 0 is the question and box 1 the result.
    EXPECT_EQ(boxes.value(1), QStringLiteral("分机列表清空成功！"));
    EXPECT_EQ(model->rowCount(), 0);
    QList<TStoredAgent> left;
    // Clearing also empties the stored agents, not only the view.
    ASSERT_TRUE(dm.GetAgents(left));
    EXPECT_TRUE(left.isEmpty());
}

TEST(GradientHeader, RowsRunFromTheTopColourToTheBottomColour)
{
    EXPECT_EQ(TGradientHeader::rowColour(0, 20), QColor(234, 247, 255));
    EXPECT_EQ(TGradientHeader::rowColour(20, 20), QColor(104, 181, 230));
    // At row 10 of 20, halfway, the channels work out to 169, 214 and 242.5, and the last is
    // expected as 242.
    EXPECT_EQ(TGradientHeader::rowColour(10, 20), QColor(169, 214, 242)); // each channel rounded on its own
}

struct BirthdayCase {
    const char *name;
    QString stored; // the contact's birthday before the dialog
    QDate picked;   // null: none picked
    QString saved;
};

TEST(LinkmanDialog, BirthdayStaysEmptyUntilOneIsPickedAndStoredOnesAreKept)
{
    const BirthdayCase cases[] = {
        {"new contact, none picked", QString(), QDate(), QString()},
        {"new contact, one picked", QString(), QDate(1990, 1, 2), QStringLiteral("1990-01-02")},
        {"stored one kept", QStringLiteral("1980-05-03"), QDate(), QStringLiteral("1980-05-03")},
        {"stored one changed", QStringLiteral("1980-05-03"), QDate(1981, 6, 4), QStringLiteral("1981-06-04")},
        {"unreadable text kept", QStringLiteral("五月三日"), QDate(), QStringLiteral("五月三日")},
    };
    for (const BirthdayCase &c : cases) {
        TLinkManInfo record =
            contact(QStringLiteral("张三"), QStringLiteral("销售部"), QString(), QStringLiteral("1234,0,"));
        record.birthday = c.stored;
        // The first argument marks a new contact, taken here as a contact with no stored birthday.
        TfrmLinkman dlg(c.stored.isEmpty(), record, {}, {});
        auto *picker = dlg.findChild<QDateEdit *>(QStringLiteral("dedtBirthday"));
        ASSERT_NE(picker, nullptr);
        // The picker shows a date only when the stored text parses as yyyy-MM-dd. "五月三日" does not,
        // so the picker is blank, yet that text is still saved unchanged.
        const bool shown = QDate::fromString(c.stored, QStringLiteral("yyyy-MM-dd")).isValid();
        EXPECT_EQ(picker->text().trimmed().isEmpty(), !shown) << c.name;
        // Only a valid picked date touches the picker, so the "none picked" cases leave it as the
        // dialog set it.
        if (c.picked.isValid())
            picker->setDate(c.picked);
        dlg.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.name;
        EXPECT_EQ(dlg.Record.birthday, c.saved) << c.name;
    }
}

TEST(LinkmanDialog, FollowsTheTheme)
{
    TfrmLinkman dlg(true, TLinkManInfo(), {}, {});
    // The dialog's window uses theme::kFrame, and each input listed uses theme::kContent as its
    // Base colour.
    EXPECT_EQ(dlg.palette().color(QPalette::Window), theme::kFrame);
    for (const char *name :
         {"edtName", "dedtBirthday", "edtAddNumber", "cbbGroup", "edtEMail", "cxMemo", "lvNumberList"})
        EXPECT_EQ(dlg.findChild<QWidget *>(QLatin1String(name))->palette().color(QPalette::Base), theme::kContent)
            << name;
}
