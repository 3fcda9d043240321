// SPDX-License-Identifier: GPL-3.0-or-later
#include "advert/core/adlist.h"

namespace qor {

int TAdList::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant TAdList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size() || role != Qt::DisplayRole)
        return QVariant();
    return m_lines.at(index.row());
}

void TAdList::add(const QString &line)
{
    const int row = int(m_lines.size());
    // Rows are only appended, one per call, so views are told of one new row at the end.
    beginInsertRows(QModelIndex(), row, row);
    m_lines.append(line);
    endInsertRows();
}

void TAdList::clear()
{
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

QString TAdList::nameOf(const QString &line)
{
    const int eq = int(line.indexOf(QLatin1Char('=')));
    // A line without "=" has no name; for example, "a.png=x=y" gives "a.png".
    return eq < 0 ? QString() : line.left(eq);
}

} // namespace qor
