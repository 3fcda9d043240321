// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/transfersmodel.h"

#include "common/clock.h"

#include <limits>

namespace qor {

int TTransfersModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TTransfersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // The display role gives the name as well.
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
    case SecondsLeftRole:
        return r.secondsLeft;
    default:
        return {};
    }
}

QHash<int, QByteArray> TTransfersModel::roleNames() const
{
    return {
        {PeerKeyRole, "peerKey"}, {NameRole, "name"},   {SizeRole, "size"},           {ReceivedRole, "received"},
        {RateRole, "rate"},       {StateRole, "state"}, {DirectionRole, "direction"}, {SecondsLeftRole, "secondsLeft"}};
}

int TTransfersModel::begin(const QString &peerKey, const QString &name, Direction direction)
{
    // Rows are appended, so the first row that is not running is the oldest finished one. When all
    // 500 are running, -1 is returned and no row is added.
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
    // shownMs starts at the start time, so the first rate covers the whole time since begin.
    r.shownMs = r.startedMs;
    r.id = m_nextId;
    // Ids wrap from INT_MAX to 0 and never go negative, so -1 keeps meaning no row.
    m_nextId = m_nextId == std::numeric_limits<int>::max() ? 0 : m_nextId + 1;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(r);
    endInsertRows();
    return r.id;
}

const TTransfersModel::Row *TTransfersModel::find(int id) const
{
    const int row = rowOf(id);
    return row < 0 ? nullptr : &m_rows.at(row);
}

// Examples: 1310720 gives "1.25M/s", 512000 gives "500K/s". A secondsLeft of 3725 gives " 剩余
// 1:02:05", and 65 gives " 剩余 01:05".
QString TTransfersModel::rateText(qint64 bytesPerSecond, qint64 secondsLeft)
{
    const double rate = double(qMax<qint64>(0, bytesPerSecond));
    QString text = rate >= 1048576.0 ? QString::asprintf("%.2fM/s", rate / 1048576.0)
                                     : QString::asprintf("%.0fK/s", rate / 1024.0);
    if (secondsLeft >= 0) {
        const qint64 h = secondsLeft / 3600, m = secondsLeft / 60 % 60, s = secondsLeft % 60;
        text += QStringLiteral(" 剩余 ") +
                (h > 0 ? QString::asprintf("%lld:%02lld:%02lld", h, m, s) : QString::asprintf("%02lld:%02lld", m, s));
    }
    return text;
}

int TTransfersModel::rowOf(int id) const
{
    if (id < 0)
        return -1;
    // The search runs from the end, so if a wrapped id matches an old kept row, the newest row
    // wins.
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
    // Time left is not worked out again until the next progress call.
    emit dataChanged(index(row), index(row));
}

bool TTransfersModel::progress(int id, qint64 moved)
{
    const int row = rowOf(id);
    if (row < 0)
        return false;
    Row &r = m_rows[row];
    r.received = moved;
    const qint64 now = clock().steadyMs();
    const qint64 ms = now - r.shownMs;
    // Completion forces an update even inside kUpdateMs, so the last figures shown are final.
    const bool all = r.size > 0 && moved >= r.size;
    if (ms < kUpdateMs && !all)
        return false;
    // The ms > 0 check guards the division when completion arrives in the same millisecond.
    if (ms > 0) {
        // Example: 600000 bytes in 500 ms gives 1200000/s; with an earlier rate of 800000 the new
        // rate is 1000000. If moved goes backwards, the count is held at 0 rather than going
        // negative.
        const qint64 recent = qMax<qint64>(0, moved - r.shownBytes) * 1000 / ms;
        // The first figure is all there is; later ones are smoothed so that a
        // single slow or fast second does not swing the time left.
        r.rate = r.rated ? (r.rate + recent) / 2 : recent;
        r.rated = true;
    }
    r.shownMs = now;
    r.shownBytes = moved;
    // Rounded up: size 10000000, moved 4000000, rate 1000000 gives (6000000+999999)/1000000 = 6
    // seconds. An unknown size or a zero rate gives -1.
    r.secondsLeft = r.size <= 0 ? -1 : all ? 0 : r.rate > 0 ? (r.size - moved + r.rate - 1) / r.rate : -1;
    emit dataChanged(index(row), index(row));
    return true;
}

void TTransfersModel::end(int id, State state)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    // Only the state changes; the rate and time left keep their last values.
    m_rows[row].state = state;
    emit dataChanged(index(row), index(row));
}

} // namespace qor
