// What both readers share: the row builder, number text, and the form in which
// the .xls reader program hands its sheet back.
#include "directory/core/spreadsheet_p.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <cmath>

namespace qor {

namespace detail {

QString numberText(double v)
{
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

bool SheetBuilder::setCell(qint64 row, qint64 column, const QString &text, QString &error)
{
    if (row < 0 || row >= m_limits.maxRows || row < m_row) {
        error = QStringLiteral("row %1 is out of range or order").arg(row + 1);
        return false;
    }
    if (column < 0 || column >= m_limits.maxColumns) {
        error = QStringLiteral("column %1 is out of range").arg(column + 1);
        return false;
    }
    if (text.size() > m_limits.maxCellChars) {
        error = QStringLiteral("a cell holds more than %1 characters").arg(m_limits.maxCellChars);
        return false;
    }
    if (row != m_row) {
        flush();
        m_row = row;
    }
    if (column >= m_limits.keptColumns)
        return true;
    m_totalChars += text.size();
    if (m_totalChars > m_limits.maxTotalChars) {
        error = QStringLiteral("the sheet holds more than %1 characters").arg(m_limits.maxTotalChars);
        return false;
    }
    if (m_cells.size() <= column)
        m_cells.resize(column + 1);
    m_cells[column] = text;
    return true;
}

void SheetBuilder::flush()
{
    if (m_row == 0)
        m_out.headings = m_cells;
    else if (m_row > 0 && std::any_of(m_cells.cbegin(), m_cells.cend(), [](const QString &c) { return !c.isEmpty(); }))
        m_out.rows.append(m_cells);
    m_cells.clear();
}

void SheetBuilder::finish()
{
    flush();
    m_row = -1;
}

QStringList limitArguments(const TSheetLimits &l)
{
    return {QString::number(l.maxFileBytes), QString::number(l.maxRows),      QString::number(l.maxColumns),
            QString::number(l.keptColumns),  QString::number(l.maxCellChars), QString::number(l.maxTotalChars)};
}

bool parseLimitArguments(const QStringList &args, TSheetLimits &l)
{
    if (args.size() != 6)
        return false;
    bool ok[6];
    l.maxFileBytes = args[0].toLongLong(&ok[0]);
    l.maxRows = args[1].toInt(&ok[1]);
    l.maxColumns = args[2].toInt(&ok[2]);
    l.keptColumns = args[3].toInt(&ok[3]);
    l.maxCellChars = args[4].toInt(&ok[4]);
    l.maxTotalChars = args[5].toLongLong(&ok[5]);
    return std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; });
}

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
