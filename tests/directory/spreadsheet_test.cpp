// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/core/spreadsheet.h"
#include "directory/core/spreadsheet_p.h"
#include "xlsxparts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;
using qor::test::workbookParts;
using qor::test::workbookWithSheet;
using qor::test::zipParts;

namespace {

// Builds one inline-string cell. The text is inserted as is, without escaping, so callers pass
// text with no markup characters.
QByteArray inlineCell(const char *ref, const QByteArray &text)
{
    return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

} // namespace

TEST(Spreadsheet, XlsxWrittenIsReadBackUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    // Covers an empty cell, text with & and angle brackets that must be escaped on write, and a
    // row with more cells than headings, which must come back as written.
    TSheet sheet{{QStringLiteral("姓名"), QStringLiteral("电话")},
                 {{QStringLiteral("张三"), QStringLiteral("1234,0,5678,1,")},
                  {QString(), QStringLiteral("0571-88001234")},
                  {QStringLiteral("李四 & <王>"), QString(), QStringLiteral("第三列")}}};
    QString error;
    ASSERT_TRUE(writeXlsx(path, sheet, error)) << qPrintable(error);
    TSheet back;
    ASSERT_TRUE(readSheet(path, back, error)) << qPrintable(error);
    EXPECT_EQ(back.headings, sheet.headings);
    EXPECT_EQ(back.rows, sheet.rows);
}

TEST(Spreadsheet, XlsxCellKindsAndReferences)
{
    // Shared strings with rich runs and reading hints, numbers, booleans,
    // cells without references, a blank row skipped, a far column ignored.
    const QByteArray shared = "<si><t>部门</t></si><si><r><t>销</t></r><r><t>售</t></r><rPh><t>xs</t></rPh></si>";
    // Row 1 cells have no reference, so they fill A, B and C in order. Row 2 is empty. In row 3
    // the missing B reads as an empty string, and the boolean 1 reads as TRUE.
    const QByteArray data = "<row r=\"1\"><c t=\"s\"><v>0</v></c><c><v>13900000000</v></c><c><v>1.5</v></c></row>"
                            "<row r=\"2\"/>"
                            "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"C3\" t=\"b\"><v>1</v></c>"
                            "<c r=\"XFD3\"><v>7</v></c></row>";
    TSheet out;
    QString error;
    ASSERT_TRUE(readXlsxData(zipParts(workbookParts(data, shared)), out, error)) << qPrintable(error);
    EXPECT_EQ(out.headings,
              (QStringList{QStringLiteral("部门"), QStringLiteral("13900000000"), QStringLiteral("1.5")}));
    ASSERT_EQ(out.rows.size(), 1);
    // Shared string 1 is its runs joined, 销 then 售, with the reading hint left out.
    EXPECT_EQ(out.rows[0], (QStringList{QStringLiteral("销售"), QString(), QStringLiteral("TRUE")}));
}

TEST(Spreadsheet, XlsWrittenByASpreadsheetProgramIsRead)
{
    TSheet out;
    QString error;
    ASSERT_TRUE(readSheet(QStringLiteral(QOR_DIRECTORY_FIXTURES "/contacts.xls"), out, error)) << qPrintable(error);
    EXPECT_EQ(out.headings.value(0), QStringLiteral("姓名"));
    ASSERT_EQ(out.rows.size(), 2);
    // Only the first eight cells are compared, whatever follows them.
    EXPECT_EQ(out.rows[0].mid(0, 8),
              (QStringList{QStringLiteral("王五"), QStringLiteral("市场部"), QStringLiteral("北方组"),
                           QStringLiteral("男"), QStringLiteral("1979-03-08"), QStringLiteral("88001111,0,"),
                           QStringLiteral("wangwu@example.com"), QStringLiteral("老客户")}));
    EXPECT_EQ(out.rows[1].value(5), QStringLiteral("13912345678")); // a number cell, shown without a fraction
}

struct HostileCase {
    const char *name;
    QByteArray file;
    TSheetLimits limits;
};

class HostileSheet : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSheet, IsRefusedWithAMessage)
{
    TSheet out;
    QString error;
    // Each case must fail with a reason and leave out empty, with no partial headings or rows.
    EXPECT_FALSE(readXlsxData(GetParam().file, out, error, GetParam().limits));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(out.headings.isEmpty() && out.rows.isEmpty());
}

// Sets limits just below each hostile case. 200 KiB of padding passes 64 KiB per part, 101 shared
// strings pass 100, a 1001-character cell passes 1000, and row 1001 passes 1000 rows.
TSheetLimits smallLimits()
{
    TSheetLimits l;
    l.maxPartBytes = 64 * 1024;
    l.maxSharedStrings = 100;
    l.maxCellChars = 1000;
    l.maxRows = 1000;
    return l;
}

const QByteArray kOkRow = inlineCell("A1", "姓名");

// Truncated keeps only the first 60 bytes of a valid archive. In EntityExpansion, b is ten copies
// of a's ten characters, so four b's give 400 characters; the sheet is refused under default
// limits. SharedStringMissing points at index 5 of an empty table. RowsOutOfOrder puts row 5
// before row 2. Malformed leaves a value element unclosed.
INSTANTIATE_TEST_SUITE_P(
    Directory, HostileSheet,
    ::testing::Values(
        HostileCase{"NotAZip", QByteArrayLiteral("PK\x03\x04 not really a zip"), {}},
        HostileCase{"Truncated", zipParts(workbookParts(kOkRow)).left(60), {}},
        HostileCase{"NoWorkbook", zipParts({{QStringLiteral("a.txt"), "x"}}), {}},
        HostileCase{"EntityExpansion",
                    zipParts(workbookWithSheet(
                        "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                        "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><worksheet><sheetData><row><c t=\"inlineStr\"><is><t>"
                        "&b;&b;&b;&b;</t></is></c></row></sheetData></worksheet>")),
                    {}},
        HostileCase{"ZipBomb", zipParts(workbookParts(kOkRow + QByteArray(200 * 1024, ' '))), smallLimits()},
        HostileCase{"TooManySharedStrings",
                    zipParts(workbookParts(kOkRow, QByteArray("<si><t>x</t></si>").repeated(101))), smallLimits()},
        HostileCase{"SharedStringMissing", zipParts(workbookParts("<row><c t=\"s\"><v>5</v></c></row>", "")), {}},
        HostileCase{"HugeCell", zipParts(workbookParts(inlineCell("A1", QByteArray(1001, 'x')))), smallLimits()},
        HostileCase{"RowPastLimit", zipParts(workbookParts("<row r=\"1001\">" + inlineCell("A1001", "x") + "</row>")),
                    smallLimits()},
        HostileCase{"ColumnPastLast", zipParts(workbookParts("<row>" + inlineCell("XFDA1", "x") + "</row>")), {}},
        HostileCase{"RowsOutOfOrder",
                    zipParts(workbookParts("<row r=\"5\">" + inlineCell("A5", "x") + "</row><row r=\"2\">" +
                                           inlineCell("A2", "y") + "</row>")),
                    {}},
        HostileCase{"DeepNesting",
                    zipParts(workbookParts(QByteArray("<x>").repeated(100) + QByteArray("</x>").repeated(100))),
                    {}},
        HostileCase{"SharedStringRepeatedPastTheTotal",
                    zipParts(workbookParts("<row>" + QByteArray("<c t=\"s\"><v>0</v></c>").repeated(10) + "</row>",
                                           "<si><t>" + QByteArray(100, 'x') + "</t></si>")),
                    [] {
                        // Ten references to one 100-character shared string add up to 1000
                        // characters, past the 500 limit, even though the shared table itself is
                        // small.
                        TSheetLimits l;
                        l.maxTotalChars = 500;
                        return l;
                    }()},
        HostileCase{"Malformed", zipParts(workbookParts("<row><c><v>1</c></row>")), {}}),
    [](const ::testing::TestParamInfo<HostileCase> &i) { return std::string(i.param.name); });

TEST(Spreadsheet, FileLargerThanTheLimitIsNotRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Eight header bytes plus 4096 zeros make 4104 bytes, past the 1024-byte cap, so the file is
    // refused by its size.
    f.write(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(4096, '\0'));
    f.close();
    TSheetLimits limits;
    limits.maxFileBytes = 1024;
    TSheet out;
    QString error;
    EXPECT_FALSE(readSheet(path, out, error, limits));
    EXPECT_FALSE(error.isEmpty());
}

// The .xls parser runs in a program of its own; whatever becomes of that
// program, the caller gets a refusal with its reason and no rows.
TEST(Spreadsheet, XlsReaderProgramFailuresAreRefusals)
{
    const QString sh = QStringLiteral("/bin/sh");
    const struct {
        const char *name;
        QStringList command;
    } cases[] = {
        {"crashes", {sh, QStringLiteral("-c"), QStringLiteral("kill -SEGV $$"), QStringLiteral("sh")}},
        {"hangs", {sh, QStringLiteral("-c"), QStringLiteral("exec sleep 30"), QStringLiteral("sh")}},
        {"writes garbage", {sh, QStringLiteral("-c"), QStringLiteral("echo garbage"), QStringLiteral("sh")}},
        {"writes nothing", {QStringLiteral("/bin/true")}},
        {"fails", {QStringLiteral("/bin/false")}},
        {"is missing", {QStringLiteral("/nonexistent/qor-sheetread")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs with a replacement reader command, which stays set for later reads until
        // it is changed again.
        detail::setXlsReaderCommand(c.command, 500);
        TSheet out;
        QString error;
        EXPECT_FALSE(readSheet(QStringLiteral(QOR_DIRECTORY_FIXTURES "/contacts.xls"), out, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(out.headings.isEmpty() && out.rows.isEmpty());
    }
    // Restores the built reader for later tests; the last read shows the fixture is readable with
    // it again.
    detail::setXlsReaderCommand({QStringLiteral(QOR_SHEETREAD_BINARY)});
    TSheet out;
    QString error;
    EXPECT_TRUE(readSheet(QStringLiteral(QOR_DIRECTORY_FIXTURES "/contacts.xls"), out, error)) << qPrintable(error);
}

namespace {

// A header row of these headings, then `rows` rows each holding one cell in
// column AF (outside every import's columns), and a real record in A..C every
// `every` rows.
QByteArray sparseSheet(const QStringList &headings, int rows, int every)
{
    // Headings go in row 1, in column 'A' plus their index. Data rows run from 2 to rows + 1, and
    // each gets a shared-string cell in AF. When a row number divides by every, that row also gets
    // A = the row number and C = 1, with B left empty. With 150000 rows and every 50000, records
    // fall at rows 50000, 100000 and 150000.
    QByteArray data = "<row r=\"1\">";
    for (int c = 0; c < headings.size(); ++c)
        data += inlineCell(QByteArray(1, char('A' + c)).append('1').constData(), headings[c].toUtf8());
    data += "</row>";
    for (int r = 2; r <= rows + 1; ++r) {
        const QByteArray n = QByteArray::number(r);
        data += "<row r=\"" + n + "\">";
        if (r % every == 0)
            data += "<c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"C" + n + "\"><v>1</v></c>";
        data += "<c r=\"AF" + n + "\" t=\"s\"><v>0</v></c></row>";
    }
    return zipParts(workbookParts(data, "<si><t>far</t></si>"));
}

qsizetype keptCells(const TSheet &sheet)
{
    // Counts the headings and every kept cell, as a measure of what the reader holds in memory.
    qsizetype n = sheet.headings.size();
    for (const QStringList &row : sheet.rows)
        n += row.size();
    return n;
}

} // namespace

// One far cell per row used to keep every row with 32 cells: a small file cost
// gigabytes. Only the imported columns are kept, and rows blank in them are not.
TEST(Spreadsheet, SparseSheetKeepsOnlyTheImportedColumns)
{
    const QStringList headings{QStringLiteral("部门"), QStringLiteral("员工"), QStringLiteral("分机")};
    const QByteArray file = sparseSheet(headings, 150'000, 50'000);
    TSheetLimits limits;
    limits.requiredHeadings = headings;
    TSheet out;
    QString error;
    ASSERT_TRUE(readXlsxData(file, out, error, limits)) << qPrintable(error);
    EXPECT_EQ(out.headings, headings);
    ASSERT_EQ(out.rows.size(), 3); // rows 50000, 100000, 150000: more rows than the cap, but blank ones do not count
    EXPECT_EQ(out.rows[0], (QStringList{QStringLiteral("50000"), QString(), QStringLiteral("1")}));
    // Three headings plus three rows of three cells make 12 = 4 × 3; any kept far cell would
    // exceed that.
    EXPECT_LE(keptCells(out), 4 * headings.size());
}

// A sheet is refused as soon as a row shows it cannot be imported, keeping
// nothing, however many rows follow.
TEST(Spreadsheet, RefusedSheetKeepsNothing)
{
    const QStringList headings{QStringLiteral("部门"), QStringLiteral("员工"), QStringLiteral("分机")};
    struct Case {
        const char *name;
        QStringList written;
        int rows, every, maxRecords;
        QString error;
    } cases[] = {
        {"wrong headings", {QStringLiteral("姓名"), QStringLiteral("大组")}, 20'000, 2, 100'000, sheetHeadingsError()},
        {"no headings", {}, 20'000, 2, 100'000, sheetHeadingsError()},
        {"more rows than the cap", headings, 20'000, 2, 100,
         QStringLiteral("the sheet has more than 100 rows; at most 100 are imported")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSheetLimits limits;
        limits.requiredHeadings = headings;
        limits.maxRecords = c.maxRecords;
        TSheet out;
        QString error;
        EXPECT_FALSE(readXlsxData(sparseSheet(c.written, c.rows, c.every), out, error, limits));
        EXPECT_EQ(error, c.error);
        // A refusal keeps nothing, not even the headings it read.
        EXPECT_EQ(keptCells(out), 0);
    }
}

// The builder decides on the headings when the first row ends: nothing after
// a wrong first row is taken in.
TEST(Spreadsheet, BuilderChecksHeadingsBeforeKeepingAnotherRow)
{
    TSheetLimits limits;
    limits.requiredHeadings = QStringList{QStringLiteral("部门"), QStringLiteral("员工")};
    TSheet out;
    // Cells are given as row, column and text, with row 0 holding the headings.
    detail::SheetBuilder builder(out, limits);
    QString error;
    ASSERT_TRUE(builder.setCell(0, 0, QStringLiteral("部门"), error));
    ASSERT_TRUE(builder.setCell(0, 1, QStringLiteral("其他"), error));
    // The first cell of row 1 ends row 0, so the headings are checked at that point and this call
    // fails.
    EXPECT_FALSE(builder.setCell(1, 0, QStringLiteral("x"), error));
    EXPECT_EQ(error, sheetHeadingsError());
    EXPECT_TRUE(out.headings.isEmpty() && out.rows.isEmpty());

    TSheet good;
    detail::SheetBuilder right(good, limits);
    ASSERT_TRUE(right.setCell(0, 0, QStringLiteral("部门"), error) &&
                right.setCell(0, 1, QStringLiteral("员工"), error));
    ASSERT_TRUE(right.setCell(1, 31, QStringLiteral("far"), error)); // outside the kept columns: dropped
    // Row 1 had no kept cell, so it adds no row. Row 2 has 张三 in column 1, which gives one row
    // with an empty first cell.
    ASSERT_TRUE(right.setCell(2, 1, QStringLiteral("张三"), error));
    ASSERT_TRUE(right.finish(error)) << qPrintable(error);
    EXPECT_EQ(right.keptColumns(), 2);
    EXPECT_EQ(good.rows, (QList<QStringList>{{QString(), QStringLiteral("张三")}}));
}
