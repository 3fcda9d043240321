// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/rowset.h"

namespace qor {

// Walks the names in order, so when two differ only in letter case the first one wins; for
// example, columns {"ID", "id"} looked up as "Id" give 0.
int TRowSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TRowSet::value(int row, const QString &column) const
{
    const int c = columnIndex(column);
    // A negative or too-large row, an unknown column, or a row shorter than the column list all
    // give a null QVariant, which text, integer and number turn into an empty string or zero.
    if (row < 0 || row >= rows.size() || c < 0 || c >= rows.at(row).size())
        return QVariant();
    return rows.at(row).at(c);
}

QString TRowSet::text(int row, const QString &column) const
{
    return value(row, column).toString();
}

qint64 TRowSet::integer(int row, const QString &column) const
{
    return value(row, column).toLongLong();
}

double TRowSet::number(int row, const QString &column) const
{
    return value(row, column).toDouble();
}

TDateTime TRowSet::dateTime(int row, const QString &column) const
{
    return TDateTime::fromText(text(row, column));
}

} // namespace qor
