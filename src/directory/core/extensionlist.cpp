// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/core/extensionlist.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace qor {

// Keeps the extension list as a flat table of TExtensionRow values. load merges stored extensions
// in by extension text. A known extension only gets its state updated in place. An unknown one is
// appended with a 1-based caption taken from its position at that moment. sort reorders m_rows by
// one column through cell and remaps persistent indexes so selections follow their rows. data and
// headerData read the same rows through the same cell mapping.
TExtensionList::TExtensionList(QObject *parent) : QAbstractTableModel(parent) {}

void TExtensionList::load(const QList<TStoredAgent> &agents)
{
    // Positions at or past m_rows.size() point into added, so an extension repeated within one
    // call updates the pending row instead of appending twice. With 3 existing rows, a new
    // extension gets position 3 and caption "4".
    QHash<QString, qsizetype> byExtension;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        byExtension.insert(m_rows[i].extension, i);
    QList<TExtensionRow> added;
    for (const TStoredAgent &a : agents) {
        const auto found = byExtension.constFind(a.extension);
        if (found != byExtension.cend()) {
            if (*found < m_rows.size()) {
                m_rows[*found].workState = a.workState;
                const QModelIndex i = index(int(*found), StateColumn);
                emit dataChanged(i, i);
            } else {
                added[*found - m_rows.size()].workState = a.workState;
            }
            continue;
        }
        byExtension.insert(a.extension, m_rows.size() + added.size());
        added.append(
            {QString::number(m_rows.size() + added.size() + 1), a.department, a.employee, a.extension, a.workState});
    }
    // load never removes rows; an extension missing from agents stays until clear.
    if (added.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + added.size()) - 1);
    m_rows += added;
    endInsertRows();
}

void TExtensionList::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TExtensionList::columnClicked(int column)
{
    const Qt::SortOrder order =
        column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sort(column, order);
}

void TExtensionList::sort(int column, Qt::SortOrder order)
{
    // An out-of-range column leaves the rows and the remembered sort unchanged.
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<qsizetype> byRank(m_rows.size());
    std::iota(byRank.begin(), byRank.end(), 0);
    // The stable sort over positions keeps rows with equal cells in their previous order. The
    // caption column compares as text, so "10" comes before "2".
    std::stable_sort(byRank.begin(), byRank.end(), [&](qsizetype a, qsizetype b) {
        const int c = cell(m_rows[a], column).compare(cell(m_rows[b], column), Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    QList<TExtensionRow> sorted;
    sorted.reserve(m_rows.size());
    QList<int> newRow(m_rows.size());
    for (qsizetype rank = 0; rank < byRank.size(); ++rank) {
        sorted.append(m_rows[byRank[rank]]);
        // newRow maps each old row number to its new one for the persistent index update below.
        newRow[byRank[rank]] = int(rank);
    }
    m_rows = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex &i : from)
        to.append(index(newRow[i.row()], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

const QString &TExtensionList::cell(const TExtensionRow &r, int column)
{
    switch (column) {
    case DepartmentColumn:
        return r.department;
    case EmployeeColumn:
        return r.employee;
    case ExtensionColumn:
        return r.extension;
    case StateColumn:
        return r.workState;
    default:
        return r.caption;
    }
}

int TExtensionList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TExtensionList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TExtensionList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    return cell(m_rows[index.row()], index.column());
}

QVariant TExtensionList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The caption column has an empty header.
    static const QStringList captions{QString(), QStringLiteral("部门"), QStringLiteral("员工"), QStringLiteral("分机"),
                                      QStringLiteral("状态")};
    return section >= 0 && section < captions.size() ? captions[section] : QVariant();
}

} // namespace qor
