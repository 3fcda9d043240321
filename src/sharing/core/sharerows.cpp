// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/core/sharerows.h"

#include "common/plaintext.h"
#include "sharing/core/sharetext.h"

namespace qor {

TShareRows::TShareRows(QObject *parent) : QAbstractTableModel(parent) {}

// Joins owner and path with a newline, e.g. "k1" and "C:\a.txt" become "k1\nC:\a.txt". m_keys
// holds one such key per row, which is how duplicates are found without scanning the list.
QString TShareRows::keyOf(const QString &ownerKey, const QString &path)
{
    return ownerKey + u'\n' + path;
}

void TShareRows::clear()
{
    // The row list and the key set are cleared together so they stay in step.
    beginResetModel();
    m_rows.clear();
    m_keys.clear();
    endResetModel();
}

bool TShareRows::contains(const QString &ownerKey, const QString &path) const
{
    return m_keys.contains(keyOf(ownerKey, path));
}

bool TShareRows::add(const Row &row)
{
    // A one-row addAll. It is true only when the row was new and the model had room.
    return addAll({row}) == 1;
}

int TShareRows::addAll(const QList<Row> &rows)
{
    // New rows are gathered first so that one insertion covers them all. Keys are inserted as they
    // are met, so a pair repeated inside the same batch is also added once. The limit counts kept
    // rows plus gathered ones: with 199999 rows and three new ones, only one is added.
    QList<Row> fresh;
    for (const Row &r : rows) {
        if (m_rows.size() + fresh.size() >= kMaxRows)
            break;
        const QString key = keyOf(r.ownerKey, r.path);
        if (m_keys.contains(key))
            continue;
        m_keys.insert(key);
        fresh.append(r);
    }
    if (fresh.isEmpty())
        return 0;
    // New rows go at the end. With 5 rows and 3 new ones, rows 5 to 7 are announced.
    const int at = int(m_rows.size());
    beginInsertRows(QModelIndex(), at, at + int(fresh.size()) - 1);
    m_rows.append(fresh);
    endInsertRows();
    return int(fresh.size());
}

int TShareRows::rowOfId(int id) const
{
    // Negative ids (other clients' rows carry -1) never match. The search is linear and returns
    // the first row with the id.
    if (id < 0)
        return -1;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

bool TShareRows::setCategory(int id, const QString &category)
{
    const int at = rowOfId(id);
    if (at < 0)
        return false;
    // The category is stored as given. All columns are reported changed, because the category tag
    // role and the shown category both derive from it.
    m_rows[at].category = category;
    emit dataChanged(index(at, 0), index(at, ColumnCount - 1));
    return true;
}

bool TShareRows::removeId(int id)
{
    const int at = rowOfId(id);
    if (at < 0)
        return false;
    beginRemoveRows(QModelIndex(), at, at);
    // Dropping the key lets the same owner and path be added again later.
    m_keys.remove(keyOf(m_rows.at(at).ownerKey, m_rows.at(at).path));
    m_rows.removeAt(at);
    endRemoveRows();
    return true;
}

int TShareRows::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TShareRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TShareRows::data(const QModelIndex &index, int role) const
{
    // Rows past the end give an empty value instead of reading out of range.
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &r = m_rows.at(index.row());
    // The custom roles answer for any column. The tool tip is given only on the name column,
    // display falls through to the column switch, and every other role is empty.
    switch (role) {
    case CategoryTagRole:
        return sharing::categoryTag(r.category);
    case OwnerKeyRole:
        return r.ownerKey;
    case PathRole:
        return r.path;
    case IpRole:
        return r.ip;
    case IdRole:
        return r.id;
    case LocalRole:
        return r.local();
    case Qt::ToolTipRole:
        return index.column() == ColName ? QVariant(PlainToolTip(r.path)) : QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    // The category column shows the normalised category, so an unknown category is shown as the
    // fifth one. Size and owner are shown as stored.
    switch (index.column()) {
    case ColOperate:
        return QStringLiteral("下载");
    case ColName:
        return sharing::shareName(r.path);
    case ColCategory:
        return sharing::normalisedCategory(r.category);
    case ColType:
        return sharing::typeText(r.path);
    case ColSize:
        return r.sizeText;
    case ColOwner:
        return r.ownerName;
    default:
        return QVariant();
    }
}

QVariant TShareRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Titles follow the Column enum order. Vertical headers, other roles and sections outside the
    // six give no value.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const QStringList titles{QStringLiteral("操作"), QStringLiteral("名称"), QStringLiteral("共享类型"),
                                    QStringLiteral("类型"), QStringLiteral("大小"), QStringLiteral("来自于")};
    return section >= 0 && section < titles.size() ? titles.at(section) : QVariant();
}

} // namespace qor
