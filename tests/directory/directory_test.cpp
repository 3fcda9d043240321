// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/core/directory.h"
#include "directory/core/sheetlayouts.h"
#include "directory/core/spreadsheet.h"

#include "common/datafolders.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>

using namespace qor;

namespace {

// Builds a contact with only name, group, small group and phone text set from UTF-8 literals;
// every other field keeps the default of TLinkManInfo. The phone text uses the list form that
// splitPhoneList reads: a number, then its flag, each followed by a comma.
TLinkManInfo contact(const char *name, const char *group, const char *sub, const char *phones)
{
    TLinkManInfo m;
    m.name = QString::fromUtf8(name);
    m.group = QString::fromUtf8(group);
    m.subGroup = QString::fromUtf8(sub);
    m.phones = QString::fromUtf8(phones);
    return m;
}

// Rows as a spreadsheet holds them, without the store's keys.
QList<QStringList> contactRows(const QList<TLinkManInfo> &contacts)
{
    QList<QStringList> out;
    // This column order is what gets compared after an import, so the fields must stay in this
    // order. The flag is turned into text so each row is a plain QStringList and two row lists
    // compare cell by cell.
    for (const TLinkManInfo &m : contacts)
        out.append(
            {m.name, m.group, m.subGroup, m.sex, m.birthday, m.phones, m.email, m.remark, QString::number(m.flag)});
    return out;
}

// Each test gets its own data root and database. SetUp prepares the data folder, brings the
// database file up to the current schema and opens it, in that order. dir then works on that
// opened store.
class Directory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs, so no test body touches a store
        // that failed to open.
        ASSERT_TRUE(PrepareDataFolder());
        ASSERT_TRUE(TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()));
        ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
    }

    QString file(const QString &name) const { return root.file(name); }

    // This always writes .xlsx contents, whatever suffix the name has. The WrongType case below
    // relies on this, so its refusal comes from the name alone. EXPECT is used instead of ASSERT
    // because a function that returns a value cannot use ASSERT, and the path is still handed back
    // on failure.
    QString writeSheet(const QString &name, const TSheet &sheet)
    {
        QString error;
        EXPECT_TRUE(writeXlsx(file(name), sheet, error)) << qPrintable(error);
        return file(name);
    }

    // Rows are read from the store itself rather than from the tree, so the tests see what was
    // actually saved.
    QList<TLinkManInfo> storedContacts()
    {
        QList<TLinkManInfo> rows;
        EXPECT_TRUE(dm.GetLinkmen(rows));
        return rows;
    }

    QList<TStoredAgent> storedAgents()
    {
        QList<TStoredAgent> rows;
        EXPECT_TRUE(dm.GetAgents(rows));
        return rows;
    }

    // Adds four contacts. The first and fourth share the first big group and its first small
    // group, the second is in another small group of that big group, and the third is in a second
    // big group. The shared remark holds a full-width comma, so a comma inside a cell must come
    // back intact.
    void addSampleContacts()
    {
        for (TLinkManInfo m :
             {contact("张三", "销售部", "华东组", "88001234,0,13900000000,1,"),
              contact("李四", "销售部", "华南组", "88005678,0,"), contact("王五", "技术部", "平台组", "8001,0,"),
              contact("赵六", "销售部", "华东组", "8002,1,")}) {
            m.sex = QStringLiteral("男");
            m.birthday = QStringLiteral("1980-05-12");
            m.email = QStringLiteral("a@example.com");
            m.remark = QStringLiteral("备注，含逗号");
            // An ASSERT failure here returns only from this helper; the calling test goes on.
            ASSERT_TRUE(dir.AddLinkman(m));
        }
    }

    // Members are built in declaration order, and dir takes dm when it is constructed, so dm must
    // stay declared before dir.
    test::TempDataRoot root;
    TDMOperate dm;
    TDirectory dir{dm};
};

TEST_F(Directory, ContactsSurviveAnXlsxRoundTrip)
{
    addSampleContacts();
    // These rows are captured in insertion order, the order in which addSampleContacts added them.
    const QList<QStringList> before = contactRows(storedContacts());
    const QString path = file(QStringLiteral("contacts.xlsx"));
    const TDirectoryNotice exported = dir.ExportLinkmen(path);
    ASSERT_TRUE(exported.ok) << qPrintable(exported.text);
    EXPECT_EQ(exported.text, QStringLiteral("文件导出成功！"));

    // Deleting both big groups empties the store, so every row present after the import comes from
    // the file.
    ASSERT_TRUE(dm.DeleteLinkmanGroup(QStringLiteral("销售部")) && dm.DeleteLinkmanGroup(QStringLiteral("技术部")));
    const TDirectoryNotice imported = dir.ImportLinkmen(path);
    ASSERT_TRUE(imported.ok) << qPrintable(imported.text);
    // Exported in tree order: groups in the order their first contact came.
    QList<QStringList> expected{before[0], before[3], before[1], before[2]};
    // In the tree, the first and fourth contacts sit together under the same small group, so
    // stored rows 0 and 3 come first. Row 1 follows from the other small group, then row 2 from
    // the second big group.
    EXPECT_EQ(contactRows(storedContacts()), expected);
    EXPECT_EQ(dir.phoneBook().bigGroups(), (QStringList{QStringLiteral("销售部"), QStringLiteral("技术部")}));
}

TEST_F(Directory, XlsFromASpreadsheetProgramImports)
{
    const QString path = file(QStringLiteral("contacts.xls"));
    // The fixture is copied into the data root and imported from there.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QOR_DIRECTORY_FIXTURES "/contacts.xls"), path));
    ASSERT_TRUE(dir.ImportLinkmen(path).ok);
    const QList<TLinkManInfo> rows = storedContacts();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, QStringLiteral("王五"));
    EXPECT_EQ(rows[0].phones, QStringLiteral("88001111,0,"));
    // The second contact's phone cell is a bare number with no flag, and the store keeps the text
    // as it was read.
    EXPECT_EQ(rows[1].phones, QStringLiteral("13912345678"));
    // One number without a region: the tree shows no number under it.
    const QModelIndex zhao = dir.phoneBook().contactIndex(rows[1].empId);
    ASSERT_TRUE(zhao.isValid());
    // splitPhoneList yields no pair for a number without its flag, so this contact node has no
    // children. The first contact's single pair gives it exactly one child.
    EXPECT_EQ(dir.phoneBook().rowCount(zhao), 0);
    EXPECT_EQ(dir.phoneBook().rowCount(dir.phoneBook().contactIndex(rows[0].empId)), 1);
}

// Describes one refused import. name becomes the generated test name, fileName picks the suffix,
// and headings go in the first row. agents chooses ImportAgents over ImportLinkmen, and message is
// the expected notice text.
struct RefusedImport {
    const char *name;
    const char *fileName;
    QStringList headings;
    bool agents;
    const char *message;
};

class DirectoryRefusal : public Directory, public ::testing::WithParamInterface<RefusedImport> {};

TEST_P(DirectoryRefusal, NothingIsImported)
{
    const RefusedImport &c = GetParam();
    // Every case writes the same single data row of four cells; only the headings and the file
    // name differ.
    const QString path = writeSheet(
        QString::fromUtf8(c.fileName),
        {c.headings, {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("8001"), QStringLiteral("d")}}});
    const TDirectoryNotice n = c.agents ? dir.ImportAgents(path) : dir.ImportLinkmen(path);
    EXPECT_FALSE(n.ok);
    EXPECT_EQ(n.icon, TDirectoryNotice::Icon::Error);
    EXPECT_EQ(n.caption, QStringLiteral("错误"));
    EXPECT_EQ(n.text, QString::fromUtf8(c.message));
    // Neither store may gain a row, whichever import was called.
    EXPECT_TRUE(storedContacts().isEmpty());
    EXPECT_TRUE(storedAgents().isEmpty());
}

// The name lambda turns each case's name into the test name, so names must be unique and usable as
// identifiers. Four cases differ only in their headings and share one message. WrongType writes
// .xlsx contents under a .csv name and gets the other message.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryRefusal,
    ::testing::Values(RefusedImport{"ExtensionSheetAsContacts", "a.xlsx", directory::extensionImportHeadings(), false,
                                    "您选择的文件格式不正确！"},
                      RefusedImport{"ContactHeadingsSwapped", "a.xlsx",
                                    QStringList{QStringLiteral("姓名"), QStringLiteral("小组"), QStringLiteral("大组"),
                                                QStringLiteral("性别"), QStringLiteral("生日"), QStringLiteral("电话"),
                                                QStringLiteral("邮箱"), QStringLiteral("备注")},
                                    false, "您选择的文件格式不正确！"},
                      RefusedImport{"ContactSheetAsExtensions", "a.xlsx", directory::contactHeadings(), true,
                                    "您选择的文件格式不正确！"},
                      RefusedImport{"NoHeadings", "a.xlsx", {}, true, "您选择的文件格式不正确！"},
                      RefusedImport{"WrongType", "a.csv", directory::extensionImportHeadings(), true,
                                    "您选择的文件类型不支持！"}),
    [](const ::testing::TestParamInfo<RefusedImport> &i) { return std::string(i.param.name); });

TEST_F(Directory, UnreadableFileIsRefusedWithAMessage)
{
    // The file holds a few bytes followed by text, so it cannot be read as a workbook. Only the
    // start of the message is checked.
    QFile f(file(QStringLiteral("broken.xlsx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 broken");
    f.close();
    const TDirectoryNotice n = dir.ImportLinkmen(f.fileName());
    EXPECT_FALSE(n.ok);
    EXPECT_TRUE(n.text.startsWith(QStringLiteral("文件无法读取")));
    EXPECT_TRUE(storedContacts().isEmpty());
}

TEST_F(Directory, ExtensionsImportThenASecondImportUpdatesStates)
{
    // The first row pads its name and extension with spaces. The third row's extension is only
    // spaces, so that row is left out and two rows remain.
    const QString first = writeSheet(QStringLiteral("agents.xlsx"),
                                     {directory::extensionImportHeadings(),
                                      {{QStringLiteral("销售部"), QStringLiteral(" 张三 "), QStringLiteral(" 8001 ")},
                                       {QStringLiteral("技术部"), QStringLiteral("李四"), QStringLiteral("8002")},
                                       {QStringLiteral("技术部"), QStringLiteral("无分机"), QStringLiteral("  ")}}});
    ASSERT_TRUE(dir.ImportAgents(first).ok);
    const QList<TExtensionRow> rows = dir.extensionList().rows();
    ASSERT_EQ(rows.size(), 2);
    // Each employee with the extension of his own row, trimmed.
    EXPECT_EQ(rows[0], (TExtensionRow{QStringLiteral("1"), QStringLiteral("销售部"), QStringLiteral("张三"),
                                      QStringLiteral("8001"), QStringLiteral("空闲")}));
    EXPECT_EQ(rows[1], (TExtensionRow{QStringLiteral("2"), QStringLiteral("技术部"), QStringLiteral("李四"),
                                      QStringLiteral("8002"), QStringLiteral("空闲")}));

    // A state changed in the store shows in the list only after LoadExtensionList reads it again.
    ASSERT_TRUE(dm.SaveAgent(QStringLiteral("8001"), QStringLiteral("张三"), QStringLiteral("通话中"), 1,
                             QStringLiteral("销售部")));
    ASSERT_TRUE(dir.LoadExtensionList());
    EXPECT_EQ(dir.extensionList().rows()[0].workState, QStringLiteral("通话中"));

    // The second sheet repeats extension 8001 under another name and department, and adds 8003.
    const QString second = writeSheet(QStringLiteral("agents2.xlsx"),
                                      {directory::extensionImportHeadings(),
                                       {{QStringLiteral("市场部"), QStringLiteral("王五"), QStringLiteral("8001")},
                                        {QStringLiteral("市场部"), QStringLiteral("赵六"), QStringLiteral("8003")}}});
    ASSERT_TRUE(dir.ImportAgents(second).ok);
    const QList<TExtensionRow> after = dir.extensionList().rows();
    // There are three rows: 8001 is not duplicated, 8002 from the first import stays, and 8003 is
    // added.
    ASSERT_EQ(after.size(), 3);
    // The row keeps what it showed and takes the new state; the store has the new names.
    EXPECT_EQ(after[0], (TExtensionRow{QStringLiteral("1"), QStringLiteral("销售部"), QStringLiteral("张三"),
                                       QStringLiteral("8001"), QStringLiteral("空闲")}));
    EXPECT_EQ(after[2].employee, QStringLiteral("赵六"));
    // The new row's caption continues the count after the two rows already shown.
    EXPECT_EQ(after[2].caption, QStringLiteral("3"));
    // Unlike the shown row, the store holds 8001 with the second sheet's name and department, and
    // with flag 1.
    const QList<TStoredAgent> stored = storedAgents();
    const auto it = std::find_if(stored.begin(), stored.end(),
                                 [](const TStoredAgent &a) { return a.extension == QLatin1StringView("8001"); });
    ASSERT_NE(it, stored.end());
    EXPECT_EQ(it->employee, QStringLiteral("王五"));
    EXPECT_EQ(it->department, QStringLiteral("市场部"));
    EXPECT_EQ(it->flag, 1);
}

TEST_F(Directory, ExtensionsSurviveAnXlsxRoundTrip)
{
    // The first employee cell lists two names in one cell; it must come back as one string.
    for (const auto &[dept, emp, ext] :
         {std::tuple{"销售部", "张三、李四", "8001"}, {"技术部", "王五", "8010"}, std::tuple{"总经办", "赵六", "8002"}})
        ASSERT_TRUE(dm.SaveAgent(QString::fromUtf8(ext), QString::fromUtf8(emp), QStringLiteral("空闲"), 1,
                                 QString::fromUtf8(dept)));
    ASSERT_TRUE(dir.LoadExtensionList());
    // Sorting before the export means the file must follow display order, which is text order
    // 8001, 8002, 8010, rather than the order the agents were saved in.
    dir.extensionList().columnClicked(TExtensionList::ExtensionColumn);
    const QList<TExtensionRow> shown = dir.extensionList().rows();
    const QString path = file(QStringLiteral("agents.xlsx"));
    ASSERT_TRUE(dir.ExportAgents(path).ok);

    TSheet sheet;
    QString error;
    ASSERT_TRUE(readSheet(path, sheet, error)) << qPrintable(error);
    // The export has its own heading list, with four columns that include the work state.
    EXPECT_EQ(sheet.headings, directory::extensionExportHeadings());
    ASSERT_EQ(sheet.rows.size(), shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) // display order
        EXPECT_EQ(sheet.rows[i],
                  (QStringList{shown[i].department, shown[i].employee, shown[i].extension, shown[i].workState}));

    // The list must be empty after ClearAgents, so the import below fills it from the file alone.
    ASSERT_TRUE(dir.ClearAgents());
    EXPECT_TRUE(dir.extensionList().rows().isEmpty());
    ASSERT_TRUE(dir.ImportAgents(path).ok);
    QList<TExtensionRow> back = dir.extensionList().rows();
    // Captions are left out of the comparison. The reimported rows are numbered in the order they
    // were read, which need not match the captions the sorted rows carried.
    for (qsizetype i = 0; i < back.size(); ++i)
        back[i].caption = shown[i].caption;
    EXPECT_EQ(back, shown);
}

TEST_F(Directory, SortingByAColumnTwiceReverses)
{
    // Only extensions are given, with empty employee, state and department, so the sort key is the
    // only difference between rows.
    for (const char *ext : {"2", "10", "3"})
        ASSERT_TRUE(dm.SaveAgent(QString::fromUtf8(ext), {}, {}, 1, {}));
    ASSERT_TRUE(dir.LoadExtensionList());
    auto extensions = [&] {
        QStringList out;
        for (const TExtensionRow &r : dir.extensionList().rows())
            out << r.extension;
        return out;
    };
    // The column sorts as text, not as numbers: "10" comes before "2" because '1' sorts before
    // '2'. A second click gives the reverse order.
    dir.extensionList().columnClicked(TExtensionList::ExtensionColumn);
    EXPECT_EQ(extensions(), (QStringList{QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("3")}));
    dir.extensionList().columnClicked(TExtensionList::ExtensionColumn);
    EXPECT_EQ(extensions(), (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("10")}));
}

TEST_F(Directory, ExportScopeFollowsTheTreeNode)
{
    addSampleContacts();
    TPhoneBook &book = dir.phoneBook();
    // Taking row 0 at each level walks down the tree: the first big group, its first small group,
    // that group's first contact, and that contact's first number.
    const QModelIndex sales = book.index(0, 0);
    const QModelIndex east = book.index(0, 0, sales);
    const QModelIndex zhang = book.index(0, 0, east);
    const QModelIndex number = book.index(0, 0, zhang);
    ASSERT_EQ(book.level(number), TPhoneBook::Number);
    auto names = [&](const QModelIndex &scope) -> std::optional<QStringList> {
        const auto contacts = book.exportScope(scope);
        if (!contacts)
            return std::nullopt;
        QStringList out;
        for (const TLinkManInfo &m : *contacts)
            out << m.name;
        return out;
    };
    // An invalid index exports every contact in tree order. A big or small group exports its own
    // contacts. A contact or a number gives no scope at all (nullopt) rather than an empty list.
    const struct {
        QModelIndex scope;
        std::optional<QStringList> names;
    } cases[] = {
        {{},
         QStringList{QStringLiteral("张三"), QStringLiteral("赵六"), QStringLiteral("李四"), QStringLiteral("王五")}},
        {sales, QStringList{QStringLiteral("张三"), QStringLiteral("赵六"), QStringLiteral("李四")}},
        {east, QStringList{QStringLiteral("张三"), QStringLiteral("赵六")}},
        {zhang, std::nullopt},
        {number, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(c.scope), c.names);

    const QString path = file(QStringLiteral("nothing.xlsx"));
    // An export with no scope fails quietly: no message text and no file.
    const TDirectoryNotice n = dir.ExportLinkmen(path, number);
    EXPECT_FALSE(n.ok);
    EXPECT_TRUE(n.text.isEmpty());
    EXPECT_FALSE(QFile::exists(path));

    EXPECT_EQ(dir.proposedContactExportName(east, QDate(2024, 3, 9)), QStringLiteral("华东组"));
    // A small group proposes its own name. The root proposes the date as yymmdd plus a fixed
    // suffix, so 2024-03-09 gives 240309 followed by 联系人.
    EXPECT_EQ(dir.proposedContactExportName({}, QDate(2024, 3, 9)), QStringLiteral("240309联系人"));
}

TEST(DirectoryNames, ExportFileNames)
{
    const struct {
        bool agents;
        const char *chosen;
        bool xlsx;
        const char *path;
    } cases[] = {
        {true, "分机列表.xls", false, "分机列表.xls.xls"}, // the extension list always appends
        {true, "分机列表", true, "分机列表.xlsx"},
        {false, "联系人.xls", false, "联系人.xls"},
        {false, "联系人", true, "联系人.xlsx"},
        {false, "联系人", false, "联系人.xls"},
    };
    // The extension path always appends the suffix, so an .xls name becomes .xls.xls. The contact
    // path appends only when the name lacks the suffix. The xlsx flag picks .xlsx over .xls.
    for (const auto &c : cases) {
        const QString chosen = QString::fromUtf8(c.chosen);
        EXPECT_EQ(c.agents ? TDirectory::extensionExportPath(chosen, c.xlsx)
                           : TDirectory::contactExportPath(chosen, c.xlsx),
                  QString::fromUtf8(c.path));
    }
}

TEST(DirectoryNames, PhoneListSplitting)
{
    const struct {
        const char *text;
        QList<TPhoneNumber> numbers;
    } cases[] = {
        {"1234,0,5678,1,", {{QStringLiteral("1234"), 0}, {QStringLiteral("5678"), 1}}},
        {"1234,0,5678", {{QStringLiteral("1234"), 0}}},
        {"1234", {}},
        {"1234,x,", {{QStringLiteral("1234"), 0}}},
        {"", {}},
    };
    // Text is read as number-flag pairs, each ended by a comma. A number without its flag is
    // dropped, so "1234,0,5678" keeps one pair and "1234" keeps none. A flag that is not a number
    // reads as 0, as "1234,x," shows.
    for (const auto &c : cases)
        EXPECT_EQ(splitPhoneList(QString::fromUtf8(c.text)), c.numbers) << c.text;
    // Joining writes each pair as number, comma, flag, comma, so the first case's list gives back
    // its text.
    EXPECT_EQ(joinPhoneList(cases[0].numbers), QStringLiteral("1234,0,5678,1,"));
}

TEST_F(Directory, XlsExportWithoutASpreadsheetProgramSaysSo)
{
    addSampleContacts();
    const QByteArray path = qgetenv("PATH");
    // PATH is pointed at the data root, so looking up the spreadsheet program finds nothing. PATH
    // is restored before any check, so the rest of the test program runs with the original value.
    qputenv("PATH", QFile::encodeName(root.path()));
    const TDirectoryNotice contacts = dir.ExportLinkmen(file(QStringLiteral("c.xls")));
    const TDirectoryNotice agents = dir.ExportAgents(file(QStringLiteral("a.xls")));
    qputenv("PATH", path);
    // The two exports answer differently: contacts get an information notice, while agents get an
    // error caption and text of their own.
    EXPECT_EQ(contacts.text, QStringLiteral("系统没有安装Microsoft Excel"));
    EXPECT_EQ(contacts.caption, QStringLiteral("Microsoft Excel"));
    EXPECT_EQ(contacts.icon, TDirectoryNotice::Icon::Information);
    EXPECT_EQ(agents.text, QStringLiteral("您选的系统没有安装Microsoft Excel！"));
    EXPECT_EQ(agents.caption, QStringLiteral("错误"));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("c.xls"))));
}

TEST_F(Directory, XlsExportThroughASpreadsheetProgramImportsAgain)
{
    // canWriteXls decides whether an .xls export can run at all; without it the test is skipped
    // rather than failed.
    if (!canWriteXls())
        GTEST_SKIP() << "no spreadsheet program installed";
    addSampleContacts();
    const QList<QStringList> before = contactRows(storedContacts());
    const QString path = file(QStringLiteral("c.xls"));
    ASSERT_TRUE(dir.ExportLinkmen(path).ok);
    ASSERT_TRUE(dm.DeleteLinkmanGroup(QStringLiteral("销售部")) && dm.DeleteLinkmanGroup(QStringLiteral("技术部")));
    ASSERT_TRUE(dir.ImportLinkmen(path).ok);
    // This is the same tree order as in the .xlsx round trip: stored rows 0, 3, 1, 2.
    EXPECT_EQ(contactRows(storedContacts()), (QList<QStringList>{before[0], before[3], before[1], before[2]}));
}

TEST_F(Directory, TemplatesImportAsTheirExamples)
{
    QString error;
    // Templates are written under their proposed file names inside the data root.
    const QString linkman = file(TDirectory::templateFileName(TDirectoryTemplate::Linkman));
    const QString agent = file(TDirectory::templateFileName(TDirectoryTemplate::Agent));
    ASSERT_TRUE(TDirectory::SaveTemplate(TDirectoryTemplate::Linkman, linkman, error)) << qPrintable(error);
    ASSERT_TRUE(TDirectory::SaveTemplate(TDirectoryTemplate::Agent, agent, error)) << qPrintable(error);
    // Each template carries two example rows and both import, giving two big groups and two
    // extension rows.
    EXPECT_EQ(dir.ImportLinkmen(linkman).rows, 2);
    EXPECT_EQ(dir.ImportAgents(agent).rows, 2);
    EXPECT_EQ(dir.phoneBook().bigGroups().size(), 2);
    EXPECT_EQ(dir.extensionList().rows().size(), 2);
}

TEST_F(Directory, ContactEditingKeepsTreeAndStoreAlike)
{
    addSampleContacts();
    TPhoneBook &book = dir.phoneBook();
    // Merge: one contact with the old and the new numbers.
    const QModelIndex zhang = book.findContactByName(QStringLiteral("张三"));
    const int zhangId = book.data(zhang, TPhoneBook::EmpIdRole).toInt();
    // Merging appends the new pair to the old phone text. The pairs 88001234,0 and 13900000000,1
    // plus 777,1 make three pairs, hence three number nodes.
    ASSERT_TRUE(dir.MergeLinkman(zhangId, contact("张三", "销售部", "华东组", "777,1,")));
    EXPECT_EQ(book.record(book.contactIndex(zhangId))->phones, QStringLiteral("88001234,0,13900000000,1,777,1,"));
    EXPECT_EQ(book.rowCount(book.contactIndex(zhangId)), 3);

    // Moving the only contact of a small group removes that small group.
    const QModelIndex wang = book.findContactByName(QStringLiteral("王五"));
    // This contact is the only one in the second big group. Moving it into the first big group's
    // other small group leaves the second big group empty, so it drops out of bigGroups.
    TLinkManInfo moved = *book.record(wang);
    moved.group = QStringLiteral("销售部");
    moved.subGroup = QStringLiteral("华南组");
    ASSERT_TRUE(dir.EditLinkman(moved));
    EXPECT_EQ(book.bigGroups(), QStringList{QStringLiteral("销售部")});
    EXPECT_EQ(book.smallGroups(), (QStringList{QStringLiteral("华东组"), QStringLiteral("华南组")}));

    // Deleting a small group's contacts, then the last big group.
    ASSERT_TRUE(dir.DeleteGroup(book.index(1, 0, book.index(0, 0))));
    EXPECT_EQ(book.smallGroups(), QStringList{QStringLiteral("华东组")});
    ASSERT_TRUE(dir.DeleteLinkman(zhangId));
    // Once the first contact is deleted, deleting the last big group removes the only contact
    // left, so both tree and store end up empty.
    ASSERT_TRUE(dir.DeleteGroup(book.index(0, 0)));
    EXPECT_EQ(book.rowCount(), 0);
    EXPECT_TRUE(storedContacts().isEmpty());
}

} // namespace

// The window's import: read on a worker, stored here in slices, reported by
// progress and one finish; a refused file stores nothing.
TEST_F(Directory, ImportInTheBackgroundReportsProgressAndFinishes)
{
    QList<QStringList> rows;
    // Builds 300 three-column extension rows spread over three departments, with extensions 8000
    // to 8299.
    for (int i = 0; i < 300; ++i)
        rows.append({QStringLiteral("部门%1").arg(i % 3), QStringLiteral("员工%1").arg(i), QString::number(8000 + i)});
    const QString good = writeSheet(QStringLiteral("agents.xlsx"), {directory::extensionImportHeadings(), rows});
    // The same rows under contact headings, imported as extensions, must be refused.
    const QString wrong = writeSheet(QStringLiteral("contacts.xlsx"), {directory::contactHeadings(), rows});

    struct Case {
        const char *name;
        QString path;
        bool ok;
        int stored;
        QString text;
    } cases[] = {
        {"refused for its headings", wrong, false, 0, QStringLiteral("您选择的文件格式不正确！")},
        {"imported", good, true, 300, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::pair<int, int>> progress;
        std::optional<TDirectoryNotice> finished;
        // The lambdas are connected with scope as their context, so the connections end when scope
        // is destroyed at the end of each pass. They never reach this pass's locals afterwards.
        QObject scope;
        QObject::connect(&dir, &TDirectory::importProgress, &scope, [&](TDirectoryImport, int stored, int total) {
            progress.append({stored, total});
        });
        QObject::connect(&dir, &TDirectory::importFinished, &scope,
                         [&](TDirectoryImport, const TDirectoryNotice &n) { finished = n; });
        ASSERT_TRUE(dir.StartImport(TDirectoryImport::Extensions, c.path));
        EXPECT_TRUE(dir.importRunning());
        // A second import is refused while one is running, whatever its kind.
        EXPECT_FALSE(dir.StartImport(TDirectoryImport::Contacts, good)); // one at a time
        ASSERT_TRUE(test::waitUntil([&] { return finished.has_value(); }, 20000));
        EXPECT_FALSE(dir.importRunning());
        EXPECT_EQ(finished->ok, c.ok);
        EXPECT_EQ(finished->text, c.text);
        EXPECT_EQ(finished->rows, c.stored);
        ASSERT_FALSE(progress.isEmpty());
        // The first progress report arrives while the file is being read, before any count is
        // known, as (0, 0).
        EXPECT_EQ(progress.first(), std::make_pair(0, 0)); // reading
        if (c.ok) {
            EXPECT_EQ(progress.last(), std::make_pair(300, 300));
        }
        EXPECT_EQ(storedAgents().size(), c.stored);
        EXPECT_EQ(dir.extensionList().rowCount(), c.stored);
        // An extension import must leave contacts untouched.
        EXPECT_TRUE(storedContacts().isEmpty());
    }
}

// The reader keeps only the imported columns of a sparse sheet, and the rows
// blank in them are not imported.
TEST_F(Directory, SparseSheetImportsOnlyItsRecords)
{
    // Builds 2000 rows with text only in their 32nd cell, past every imported column, then one
    // record with a name and one phone pair. Only that record may be stored.
    TSheet sheet{directory::contactHeadings(), {}};
    QStringList far(32);
    far[31] = QStringLiteral("far");
    for (int i = 0; i < 2000; ++i)
        sheet.rows.append(far);
    QStringList record = far;
    record[0] = QStringLiteral("张三");
    record[5] = QStringLiteral("8001,0,");
    sheet.rows.append(record);
    const TDirectoryNotice n = dir.ImportLinkmen(writeSheet(QStringLiteral("sparse.xlsx"), sheet));
    ASSERT_TRUE(n.ok) << qPrintable(n.text);
    EXPECT_EQ(n.rows, 1);
    ASSERT_EQ(storedContacts().size(), 1);
    EXPECT_EQ(storedContacts()[0].phones, QStringLiteral("8001,0,"));
}
