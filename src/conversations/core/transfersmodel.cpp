// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/transfersmodel.h"

#include "common/clock.h"

#include <limits>

namespace qor {

int TTransfersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TTransfersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return r.name;
    case PeerKeyRole:
        return r.peerKey;
    case SizeRole:
        return r.size;
    case ReceivedRole:
        return r.received;
    case RateRole:
        return r.rate;
    case StateRole:
        return int(r.state);
    case DirectionRole:
        return int(r.direction);
    default:
        return {};
    }
}

QHash<int, QByteArray> TTransfersModel::roleNames() const
{
    return {{PeerKeyRole, "peerKey"}, {NameRole, "name"},   {SizeRole, "size"},          {ReceivedRole, "received"},
            {RateRole, "rate"},       {StateRole, "state"}, {DirectionRole, "direction"}};
}

int TTransfersModel::begin(const QString &peerKey, const QString &name, Direction direction)
{
    if (m_rows.size() >= kMaxRows) {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i).state != State::Running) {
                beginRemoveRows({}, i, i);
                m_rows.removeAt(i);
                endRemoveRows();
                break;
            }
        }
        if (m_rows.size() >= kMaxRows)
            return -1;
    }
    Row r;
    r.peerKey = peerKey;
    r.name = name;
    r.direction = direction;
    r.startedMs = clock().steadyMs();
    r.id = m_nextId;
    m_nextId = m_nextId == std::numeric_limits<int>::max() ? 0 : m_nextId + 1;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(r);
    endInsertRows();
    return r.id;
}

int TTransfersModel::rowOf(int id) const
{
    if (id < 0)
        return -1;
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i)
        if (m_rows.at(i).id == id)
            return int(i);
    return -1;
}

void TTransfersModel::setSize(int id, qint64 size)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_rows[row].size = size;
    emit dataChanged(index(row), index(row));
}

void TTransfersModel::progress(int id, qint64 moved)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    Row &r = m_rows[row];
    r.received = moved;
    const qint64 ms = clock().steadyMs() - r.startedMs;
    r.rate = ms > 0 ? moved * 1000 / ms : 0;
    emit dataChanged(index(row), index(row));
}

void TTransfersModel::end(int id, State state)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_rows[row].state = state;
    emit dataChanged(index(row), index(row));
}

} // namespace qor
