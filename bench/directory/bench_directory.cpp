// SPDX-License-Identifier: GPL-3.0-or-later
// The phone book's spreadsheets: importing a 10,000-contact .xlsx with its tree
// (goal under 2 s) and exporting it (goal under 1 s). Baselines in the same
// run: the same contacts stored and shown without any spreadsheet, and the
// same rows written as plain tab-separated text. First, a sparse sheet: a
// million rows each with one cell in column AF (a file of about 100 KB) and
// the process's peak memory while it is imported (goal under 100 MB).
#include "benchutil.h"

#include "common/datafolders.h"
#include "directory/core/directory.h"
#include "directory/core/sheetlayouts.h"
#include "directory/core/spreadsheet.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <zip.h>

using namespace qor;

namespace {

// Contacts are spread over 20 top groups, each with 10 sub groups.
constexpr int kGroups = 20, kSmallGroups = 10;

// For row i, the top group is i % 20 and the sub group is i / 20 % 10: i = 45 gives 大组5 and 小组2.
// The phone field combines 88000000 + i with i padded to 8 digits. The baseline reads these
// columns by index, so their order matters there.
QList<QStringList> contactRows(int n)
{
    QList<QStringList> rows;
    for (int i = 0; i < n; ++i)
        rows.append({QStringLiteral("联系人%1").arg(i), QStringLiteral("大组%1").arg(i % kGroups),
                     QStringLiteral("小组%1").arg(i / kGroups % kSmallGroups), QStringLiteral("男"),
                     QStringLiteral("1980-05-12"),
                     QStringLiteral("%1,0,139%2,1,").arg(88000000 + i).arg(i, 8, 10, QLatin1Char('0')),
                     QStringLiteral("user%1@example.com").arg(i), QStringLiteral("备注%1").arg(i)});
    return rows;
}

// Deletes each of the 20 top groups by name and stops at the first failure. Only contacts under
// these names are removed.
bool clearContacts(TDMOperate &dm)
{
    for (int g = 0; g < kGroups; ++g)
        if (!dm.DeleteLinkmanGroup(QStringLiteral("大组%1").arg(g)))
            return false;
    return true;
}

// The sparse workbook, written part by part with libzip: building it as a
// sheet would itself cost what the import must not.
bool writeSparseSheet(const QString &path, int rows)
{
    // The heading row puts one inline-string cell per heading in the columns from 'A' onward,
    // counted by adding to a char.
    QByteArray sheet = "<worksheet><sheetData><row r=\"1\">";
    const QStringList headings = directory::contactHeadings();
    for (int c = 0; c < headings.size(); ++c)
        sheet += "<c r=\"" + QByteArray(1, char('A' + c)) + "1\" t=\"inlineStr\"><is><t>" + headings[c].toUtf8() +
                 "</t></is></c>";
    sheet += "</row>";
    // Each later row holds only shared string 0 in column AF, so the row count is large while the
    // file stays small.
    for (int r = 2; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"AF" + n + "\" t=\"s\"><v>0</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    const QList<std::pair<const char *, QByteArray>> parts{
        {"xl/workbook.xml", "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships\"><sheets><sheet name=\"sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                            "</workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", "<sst><si><t>x</t></si></sst>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto &[name, data] : parts) {
        // With freep 0, libzip does not take the buffer, and it reads the data at zip_close. Each
        // QByteArray in parts outlives that call.
        zip_source_t *src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) {
            // The source is freed and the archive discarded, so a failure leaves no half-written
            // file.
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// Peak memory from here on (the kernel's high-water mark, reset).
void resetPeakRss()
{
    // Writing "5" resets the kernel's peak resident size to the current size. If the file cannot
    // be opened, the peak still counts from process start.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

template <class F> double seconds(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    // Wall time in seconds, from a nanosecond timer: 1,500,000,000 ns gives 1.5.
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = bench::envInt("QOR_BENCH_CONTACTS", 10'000);
    QTemporaryDir root;
    // The store lives in a temporary folder, so each run starts empty and leaves nothing behind.
    qputenv("QOR_HOME", QFile::encodeName(root.path()));
    TDMOperate dm;
    if (!PrepareDataFolder() || !TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()) ||
        !dm.OpenDatabase(paths::databaseFile(), databasePassword())) {
        std::fprintf(stderr, "bench_directory: cannot open a store\n");
        return 1;
    }
    TDirectory dir(dm);

    const QString sparse = root.filePath(QStringLiteral("sparse.xlsx"));
    // The sparse import runs before any contact round. The peak is reset just before it, so the
    // peak figure covers this import and not the rounds.
    if (!writeSparseSheet(sparse, bench::envInt("QOR_BENCH_SPARSE_ROWS", 1'048'576))) {
        std::fprintf(stderr, "bench_directory: cannot write the sparse sheet\n");
        return 1;
    }
    resetPeakRss();
    const double before = bench::rssMiB();
    TDirectoryNotice sparseImport;
    const double sparseSeconds = seconds([&] { sparseImport = dir.ImportLinkmen(sparse); });
    if (!sparseImport.ok) {
        std::fprintf(stderr, "bench_directory: sparse import failed: %s\n", qPrintable(sparseImport.text));
        return 1;
    }
    bench::printFigure("directory", "sparse_file_kib", double(QFileInfo(sparse).size()) / 1024, "KiB");
    bench::printFigure("directory", "sparse_import_seconds", sparseSeconds, "s");
    bench::printFigure("directory", "sparse_import_peak_rss", bench::peakRssMiB(), "MiB");
    bench::printFigure("directory", "sparse_import_rss_before", before, "MiB");

    const TSheet sheet{directory::contactHeadings(), contactRows(n)};
    const QString source = root.filePath(QStringLiteral("contacts.xlsx"));
    QString error;
    if (!writeXlsx(source, sheet, error)) {
        std::fprintf(stderr, "bench_directory: %s\n", qPrintable(error));
        return 1;
    }

    // Each of the 3 rounds times all four steps, and the medians are reported, so one slow round
    // does not set the figure.
    std::vector<double> baseline, imports, plain, exported;
    for (int round = 0; round < 3; ++round) {
        // The baseline stores the same rows directly in one transaction and reloads the tree,
        // without parsing any spreadsheet.
        baseline.push_back(seconds([&] {
            Transaction tx(dm.connection());
            for (const QStringList &r : sheet.rows) {
                TLinkman m{r[0], r[3], r[4], r[1], r[2], r[6], r[5], r[7], 1, 0};
                int id = 0;
                dm.InsertLinkman(m, id);
            }
            tx.commit();
            dir.LoadPhoneBook();
        }));
        // The store is emptied so the import starts from nothing and its row count can be checked
        // against n.
        if (!clearContacts(dm))
            return 1;
        TDirectoryNotice imported;
        imports.push_back(seconds([&] { imported = dir.ImportLinkmen(source); }));
        // A count other than n means rows were dropped or doubled, and the run fails.
        if (!imported.ok || imported.rows != n) {
            std::fprintf(stderr, "bench_directory: import failed: %s\n", qPrintable(imported.text));
            return 1;
        }
        // The plain-text baseline writes the same export scope as tab-separated UTF-8 lines, one
        // per contact.
        plain.push_back(seconds([&] {
            QFile f(root.filePath(QStringLiteral("contacts.txt")));
            const std::optional<QList<TLinkman>> all = dir.phoneBook().exportScope({});
            if (all && f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                for (const TLinkman &m : *all)
                    f.write(QStringList{m.name, m.group, m.subGroup, m.sex, m.birthday, m.phones, m.email, m.remark}
                                .join(u'\t')
                                .toUtf8() +
                            '\n');
        }));
        TDirectoryNotice written;
        exported.push_back(seconds([&] { written = dir.ExportLinkmen(root.filePath(QStringLiteral("out.xlsx"))); }));
        if (!written.ok || written.rows != n)
            return 1;
        // The store is emptied again so the next round's baseline inserts into an empty store.
        if (!clearContacts(dm))
            return 1;
    }
    const double imp = bench::median(imports), exp = bench::median(exported);
    bench::printFigure("directory", "import_seconds", imp, "s");
    bench::printFigure("directory", "import_baseline_store_and_tree_seconds", bench::median(baseline), "s");
    // A ratio above 1 means the import is slower than the baseline: 1.5 s against 0.5 s gives 3.
    bench::printRatio("directory", "import_seconds", imp / bench::median(baseline));
    bench::printFigure("directory", "export_seconds", exp, "s");
    bench::printFigure("directory", "export_baseline_plain_text_seconds", bench::median(plain), "s");
    // Export is compared against plain text the same way: 0.8 s against 0.2 s gives 4.
    bench::printRatio("directory", "export_seconds", exp / bench::median(plain));
    return 0;
}
