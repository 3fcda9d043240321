// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qor {

// The first worksheet of a spreadsheet as text: its first row and the rows
// below it that hold anything. Cells keep the text a spreadsheet shows for
// them (whole numbers without a fraction).
struct TSheet {
    QStringList headings;
    QList<QStringList> rows;
};

// Bounds on everything read from a spreadsheet, so a hostile file is refused
// instead of exhausting memory or time.
struct TSheetLimits {
    qint64 maxFileBytes = 64ll * 1024 * 1024;
    qint64 maxPartBytes = 128ll * 1024 * 1024; // one unpacked part of an .xlsx
    int maxRows = 1'048'576;                   // row numbers, blank rows included
    int maxRecords = kMaxSheetRecords;         // rows kept below the headings
    int maxColumns = 16'384;
    int keptColumns = 32; // columns beyond these are never used and not kept
    int maxCellChars = 32'767;
    qint64 maxTotalChars = 64ll * 1024 * 1024; // every kept cell together (shared strings repeat)
    int maxSharedStrings = 2'000'000;
    int maxXmlDepth = 64;
    // When set, the first row must begin with these headings (else the sheet
    // is refused with sheetHeadingsError() before any other row is kept), and
    // only their columns are kept: what an import reads and nothing more.
    QStringList requiredHeadings;

    // The most rows an import takes; a larger sheet is refused whole.
    static constexpr int kMaxSheetRecords = 100'000;
};

// The error of a sheet whose first row lacks the required headings.
QString sheetHeadingsError();

enum class TSheetFormat { Unknown, Xls, Xlsx };

// The format from the file's first bytes (OLE2 compound file or zip).
TSheetFormat sniffSheetFormat(const QByteArray &head);

// Each reader fills `out` and returns true, or returns false with a message
// for the user in `error`; `out` is then empty.
bool readXls(const QString &path, TSheet &out, QString &error, const TSheetLimits &limits = {});
bool readXlsx(const QString &path, TSheet &out, QString &error, const TSheetLimits &limits = {});
bool readXlsxData(const QByteArray &data, TSheet &out, QString &error, const TSheetLimits &limits = {});
// Reads either format, chosen by the file's content.
bool readSheet(const QString &path, TSheet &out, QString &error, const TSheetLimits &limits = {});

// Writes one worksheet named "sheet1": the headings in row 1, then the rows,
// every cell as text.
bool writeXlsx(const QString &path, const TSheet &sheet, QString &error);
// True when a spreadsheet program that can write .xls is installed.
bool canWriteXls();
// Writes an .xlsx and has the spreadsheet program convert it to .xls.
bool writeXls(const QString &path, const TSheet &sheet, QString &error);

} // namespace qor
