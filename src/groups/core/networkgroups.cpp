// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/core/networkgroups.h"

namespace qor {

TNetworkGroups::TNetworkGroups(QObject *parent) : QAbstractTableModel(parent) {}

QList<TNetworkGroups::Triple> TNetworkGroups::ParseGroupList(const QString &text)
{
    // The answer is cut to kMaxAnswerChars before parsing, and quotes are dropped outright, so a
    // quote inside a field vanishes too.
    QString plain = text.left(kMaxAnswerChars);
    plain.remove(QLatin1Char('"'));
    QStringList fields = plain.split(QLatin1Char(','));
    // Every field is followed by a comma: what follows the last one is no field.
    if (!fields.isEmpty() && fields.last().trimmed().isEmpty())
        fields.removeLast();
    QList<Triple> triples;
    // Fields are taken three at a time; "A,N,C,B,M," splits into six fields, the empty last is
    // dropped, and only (A,N,C) forms a triple while B and M are ignored.
    for (qsizetype i = 0; i + 2 < fields.size() && triples.size() < kMaxRows; i += 3) {
        Triple t{fields.at(i).trimmed(), fields.at(i + 1).trimmed(), fields.at(i + 2).trimmed()};
        if (!t.id.isEmpty())
            triples << t;
    }
    return triples;
}

void TNetworkGroups::begin()
{
    // The reset wraps both clears so attached views drop every row at once.
    beginResetModel();
    m_rows.clear();
    m_answered.clear();
    m_active = true;
    endResetModel();
}

void TNetworkGroups::end()
{
    m_active = false;
}

int TNetworkGroups::rowOf(const QString &id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

void TNetworkGroups::addLocal(const QString &id, const QString &name, const QString &creator)
{
    // Local rows start at count one for the local client; they are appended without checking for
    // duplicate ids.
    if (m_rows.size() >= kMaxRows)
        return;
    const int at = int(m_rows.size());
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append({id.trimmed(), name, creator, 1});
    endInsertRows();
}

bool TNetworkGroups::addAnswer(const QString &senderKey, const QString &text)
{
    // Each sender's key counts once per query, only between begin and end, and at most kMaxAnswers
    // senders are taken.
    if (!m_active || m_answered.contains(senderKey) || m_answered.size() >= kMaxAnswers)
        return false;
    m_answered.insert(senderKey);
    bool changed = false;
    // A group listed twice in one answer is counted once for that sender.
    QSet<QString> seen;
    for (const Triple &t : ParseGroupList(text)) {
        if (seen.contains(t.id))
            continue;
        seen.insert(t.id);
        const int at = rowOf(t.id);
        // A known id raises the count, so the column counts clients holding the group; an unknown
        // id is appended only while under kMaxRows.
        if (at >= 0) {
            ++m_rows[at].count;
            emit dataChanged(index(at, ColCount), index(at, ColCount));
            changed = true;
        } else if (m_rows.size() < kMaxRows) {
            const int row = int(m_rows.size());
            beginInsertRows(QModelIndex(), row, row);
            m_rows.append({t.id, t.name, t.creator, 1});
            endInsertRows();
            changed = true;
        }
    }
    return changed;
}

int TNetworkGroups::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TNetworkGroups::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TNetworkGroups::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &r = m_rows.at(index.row());
    // IdRole returns the group number for any column of the row.
    if (role == IdRole)
        return r.id;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case ColNumber:
        // The first column shows the 1-based row position, not a stored value.
        return QString::number(index.row() + 1);
    case ColName:
        return r.name;
    case ColCreator:
        return r.creator;
    case ColCount:
        return QString::number(r.count);
    default:
        return QVariant();
    }
}

QVariant TNetworkGroups::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ColNumber:
        return QStringLiteral("序号");
    case ColName:
        return QStringLiteral("群名称");
    case ColCreator:
        return QStringLiteral("创建者");
    case ColCount:
        return QStringLiteral("在线人数");
    default:
        return QVariant();
    }
}

} // namespace qor
