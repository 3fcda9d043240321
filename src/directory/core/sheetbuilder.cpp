// SPDX-License-Identifier: GPL-3.0-or-later
// What both readers share: the row builder, number text, and the form in which
// the .xls reader program hands its sheet back.
#include "directory/core/spreadsheet_p.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <cmath>

namespace qor {

// The same message covers two cases: row 1 lacks the required headings, or the sheet has no rows
// at all.
QString sheetHeadingsError()
{
    return QStringLiteral("the first row does not hold the expected headings");
}

namespace detail {

// Whole numbers below 1e15 in magnitude print without a fraction, so 13800138000.0 gives
// "13800138000" rather than an exponent form. Other values, including NaN and infinities, use up
// to 15 significant digits, so 2.5 gives "2.5".
QString numberText(double v)
{
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// With required headings, only as many columns are stored as there are headings; otherwise
// keptColumns columns are stored. For example, three required headings keep columns 0 to 2 and
// silently drop the rest.
SheetBuilder::SheetBuilder(TSheet &out, const TSheetLimits &limits)
    : m_out(out), m_limits(limits),
      m_kept(limits.requiredHeadings.isEmpty() ? limits.keptColumns : int(limits.requiredHeadings.size()))
{
}

// Every refusal wipes the partial sheet and the pending row, so a failed read never leaves half a
// result. It always returns false, which lets callers write `return refuse(...)`.
bool SheetBuilder::refuse(const QString &why, QString &error)
{
    error = why;
    m_out = {};
    m_cells.clear();
    return false;
}

// Rows must arrive in non-decreasing order, but a row's cells may come in any column order. The
// range and size checks run before dropped columns are skipped, so an oversized cell in an ignored
// column still refuses. Only kept columns count toward maxTotalChars.
bool SheetBuilder::setCell(qint64 row, qint64 column, const QString &text, QString &error)
{
    if (row < 0 || row >= m_limits.maxRows || row < m_row)
        return refuse(QStringLiteral("row %1 is out of range or order").arg(row + 1), error);
    if (column < 0 || column >= m_limits.maxColumns)
        return refuse(QStringLiteral("column %1 is out of range").arg(column + 1), error);
    if (text.size() > m_limits.maxCellChars)
        return refuse(QStringLiteral("a cell holds more than %1 characters").arg(m_limits.maxCellChars), error);
    // Moving to a new row first turns the pending cells into a record. While m_row is negative, no
    // row is pending and flush does nothing.
    if (row != m_row) {
        if (!flush(error))
            return false;
        m_row = row;
    }
    if (column >= m_kept)
        return true;
    m_totalChars += text.size();
    if (m_totalChars > m_limits.maxTotalChars)
        return refuse(QStringLiteral("the sheet holds more than %1 characters").arg(m_limits.maxTotalChars), error);
    // Gaps fill with empty strings. For example, cells at columns 0 and 3 give four entries, the
    // middle two empty.
    if (m_cells.size() <= column)
        m_cells.resize(column + 1);
    m_cells[column] = text;
    return true;
}

bool SheetBuilder::flush(QString &error)
{
    if (m_row < 0)
        return true;
    // The first row met decides; a sheet whose row 1 is blank has no headings.
    if (!m_headingsChecked) {
        m_headingsChecked = true;
        const QStringList &required = m_limits.requiredHeadings;
        // Only row index 0 can hold headings. If the first row met is later, for example row 2
        // under a blank row 1, the headings are empty and any required headings fail.
        const QStringList headings = m_row == 0 ? m_cells : QStringList();
        // This is a prefix comparison over the kept cells. A heading row whose last required
        // heading cell is blank is shorter, so it fails.
        if (!required.isEmpty() && headings.mid(0, required.size()) != required)
            return refuse(sheetHeadingsError(), error);
        m_out.headings = headings;
        // Row 0 is consumed as headings and never becomes a record. A first row other than 0 falls
        // through and is stored as data.
        if (m_row == 0) {
            m_cells.clear();
            return true;
        }
    }
    // Rows whose kept cells are all empty are skipped and do not count toward maxRecords.
    if (std::any_of(m_cells.cbegin(), m_cells.cend(), [](const QString &c) { return !c.isEmpty(); })) {
        if (m_out.rows.size() >= m_limits.maxRecords)
            return refuse(
                QStringLiteral("the sheet has more than %1 rows; at most %1 are imported").arg(m_limits.maxRecords),
                error);
        m_out.rows.append(m_cells);
    }
    m_cells.clear();
    return true;
}

// Call this once, after the last cell. Setting m_row to -1 makes any later flush a no-op, so the
// last row cannot be appended twice.
bool SheetBuilder::finish(QString &error)
{
    if (!flush(error))
        return false;
    m_row = -1;
    // An empty sheet has no headings either.
    if (!m_headingsChecked && !m_limits.requiredHeadings.isEmpty())
        return refuse(sheetHeadingsError(), error);
    return true;
}

// The order here is seven numbers, then the required headings. parseLimitArguments reads the same
// order, so the two must change together. Fields not listed keep whatever value the receiving
// TSheetLimits already holds.
QStringList limitArguments(const TSheetLimits &l)
{
    return QStringList{QString::number(l.maxFileBytes), QString::number(l.maxRows),     QString::number(l.maxRecords),
                       QString::number(l.maxColumns),   QString::number(l.keptColumns), QString::number(l.maxCellChars),
                       QString::number(l.maxTotalChars)}
           << l.requiredHeadings;
}

// Fails on fewer than seven arguments or on any number that does not parse. Even then, l is left
// partly written. Every argument after the seventh is taken as a required heading.
bool parseLimitArguments(const QStringList &args, TSheetLimits &l)
{
    constexpr int kNumbers = 7;
    if (args.size() < kNumbers)
        return false;
    bool ok[kNumbers];
    l.maxFileBytes = args[0].toLongLong(&ok[0]);
    l.maxRows = args[1].toInt(&ok[1]);
    l.maxRecords = args[2].toInt(&ok[2]);
    l.maxColumns = args[3].toInt(&ok[3]);
    l.keptColumns = args[4].toInt(&ok[4]);
    l.maxCellChars = args[5].toInt(&ok[5]);
    l.maxTotalChars = args[6].toLongLong(&ok[6]);
    l.requiredHeadings = args.mid(kNumbers);
    return std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; });
}

// The layout is the magic number, the ok flag, then either headings and rows or the error text. A
// fixed stream version keeps both programs agreeing on the encoding.
QByteArray encodeSheetResult(bool ok, const TSheet &sheet, const QString &error)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << kSheetResultMagic << ok;
    if (ok)
        s << sheet.headings << sheet.rows;
    else
        s << error;
    return out;
}

// A wrong magic number, short data or trailing bytes all give the same generic message. When the
// reader itself reports failure, error holds its message and out is cleared.
bool decodeSheetResult(const QByteArray &data, TSheet &out, QString &error)
{
    QDataStream s(data);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    bool ok = false;
    s >> magic >> ok;
    if (s.status() != QDataStream::Ok || magic != kSheetResultMagic) {
        error = QStringLiteral("the file is not a readable .xls workbook");
        return false;
    }
    if (ok)
        s >> out.headings >> out.rows;
    else
        s >> error;
    // The atEnd check rejects data that carries bytes after the expected fields.
    if (s.status() != QDataStream::Ok || !s.atEnd()) {
        out = {};
        error = QStringLiteral("the file is not a readable .xls workbook");
        return false;
    }
    if (!ok)
        out = {};
    return ok;
}

} // namespace detail

} // namespace qor
