// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/core/spreadsheet.h"

namespace qor::detail {

// The text a spreadsheet shows for a number: whole numbers without a fraction.
QString numberText(double v);

// Collects rows as a reader meets them: row 0 becomes the headings, later rows
// are kept when they hold any text in a kept column. With required headings
// the first row is checked before any other is kept, and only the columns of
// those headings are kept, so a sparse sheet costs what it imports.
class SheetBuilder {
public:
    SheetBuilder(TSheet &out, const TSheetLimits &limits);
    // False (with `error`) when the row or column is past the limits, or the
    // row before it was refused; `out` is then empty.
    bool setCell(qint64 row, qint64 column, const QString &text, QString &error);
    // False (with `error`) when the last row or the headings are refused.
    bool finish(QString &error);
    // Columns kept per row.
    int keptColumns() const { return m_kept; }

private:
    bool flush(QString &error);
    bool refuse(const QString &why, QString &error);

    TSheet &m_out;
    const TSheetLimits &m_limits;
    int m_kept;
    qint64 m_row = -1;
    bool m_headingsChecked = false;
    qint64 m_totalChars = 0;
    QStringList m_cells;
};

// freexl in the calling process. Only the reader program (and the fuzzer)
// call it: readXls runs that program, so a fault of the parser library on a
// hostile file ends that process instead of the caller.
bool readXlsInProcess(const QString &path, TSheet &out, QString &error, const TSheetLimits &limits);

// What the reader program writes to its standard output.
inline constexpr quint32 kSheetResultMagic = 0x51534854; // "QSHT"
QByteArray encodeSheetResult(bool ok, const TSheet &sheet, const QString &error);
bool decodeSheetResult(const QByteArray &data, TSheet &out, QString &error);

// The limits as the reader program's arguments, and back.
QStringList limitArguments(const TSheetLimits &limits);
bool parseLimitArguments(const QStringList &args, TSheetLimits &limits);

// The command readXls runs (program first; the file and the limits follow)
// and how long it may take. Empty: qor-sheetread of the installation (beside a
// portable program, else in ../libexec/qor).
void setXlsReaderCommand(const QStringList &command, int timeoutMs = 30'000);

} // namespace qor::detail
