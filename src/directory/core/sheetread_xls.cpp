// SPDX-License-Identifier: GPL-3.0-or-later
// .xls (BIFF) read with freexl, inside the reader program.
#include "directory/core/spreadsheet_p.h"

#include <QFile>
#include <freexl.h>

namespace qor {

namespace {

// Closes the workbook on every return path of readXlsInProcess, including the early failures after
// freexl_open.
struct Handle {
    const void *h = nullptr;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

// Integers print as they are and doubles go through numberText. Text, dates and times use freexl's
// UTF-8 text. Any other cell type gives empty text.
QString cellText(const FreeXL_CellValue &v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return detail::numberText(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
    default:
        return {};
    }
}

} // namespace

// Reads only the first worksheet, rows in ascending order, so the builder's row-order rule always
// holds. Columns past the builder's kept count are never requested. Null cells are skipped, so a
// row with no values never reaches the builder.
bool detail::readXlsInProcess(const QString &path, TSheet &out, QString &error, const TSheetLimits &limits)
{
    // The caller (readXls) has checked the file and its size.
    out = {};
    Handle book;
    const QByteArray file = QFile::encodeName(path);
    unsigned int sheets = 0;
    if (freexl_open(file.constData(), &book.h) != FREEXL_OK ||
        freexl_get_info(book.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0 ||
        freexl_select_active_worksheet(book.h, 0) != FREEXL_OK) {
        error = QStringLiteral("the file is not a readable .xls workbook");
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(book.h, &rows, &columns) != FREEXL_OK) {
        error = QStringLiteral("the first worksheet cannot be read");
        return false;
    }
    detail::SheetBuilder builder(out, limits);
    // For example, a sheet 10 columns wide with 3 kept columns reads only columns 0 to 2. The
    // smaller value always fits back into unsigned short.
    const unsigned short used = static_cast<unsigned short>(std::min<int>(columns, builder.keptColumns()));
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < used; ++c) {
            FreeXL_CellValue v;
            // This failure does not go through the builder's refusal, so out is cleared here by
            // hand.
            if (freexl_get_cell_value(book.h, r, c, &v) != FREEXL_OK) {
                error = QStringLiteral("cell %1:%2 cannot be read").arg(r + 1).arg(c + 1);
                out = {};
                return false;
            }
            if (v.type == FREEXL_CELL_NULL)
                continue;
            if (!builder.setCell(r, c, cellText(v), error))
                return false;
        }
    }
    return builder.finish(error);
}

} // namespace qor
