// SPDX-License-Identifier: GPL-3.0-or-later
// .xlsx written with libxlsxwriter.
#include "directory/core/spreadsheet.h"

#include <QFile>
#include <xlsxwriter.h>

namespace qor {

namespace {

// Each cell is written as a string in the column of its list index. Empty cells are skipped, so
// they stay blank instead of holding an empty string. The first error from the library stops the
// row.
bool putRow(lxw_worksheet *ws, lxw_row_t row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c) {
        if (cells[c].isEmpty())
            continue;
        if (worksheet_write_string(ws, row, lxw_col_t(c), cells[c].toUtf8().constData(), nullptr) != LXW_NO_ERROR)
            return false;
    }
    return true;
}

} // namespace

bool writeXlsx(const QString &path, const TSheet &sheet, QString &error)
{
    lxw_workbook_options options{};
    // With this option rows must be written in ascending order, and the loop below keeps that
    // order.
    options.constant_memory = LXW_TRUE; // rows go to disk as written
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    if (!wb) {
        error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, "sheet1");
    // The headings go in row 0 and rows[r] in row r+1, so rows[0] lands in spreadsheet row 2. A
    // failed row stops all later rows, but the workbook is still closed below.
    bool ok = ws && putRow(ws, 0, sheet.headings);
    for (qsizetype r = 0; ok && r < sheet.rows.size(); ++r)
        ok = putRow(ws, lxw_row_t(r + 1), sheet.rows[r]);
    // The workbook is closed even after a failed row, which releases the library's handle. On any
    // failure the partly written file is then removed.
    const lxw_error closed = workbook_close(wb);
    if (!ok || closed != LXW_NO_ERROR) {
        error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(lxw_strerror(closed)));
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace qor
