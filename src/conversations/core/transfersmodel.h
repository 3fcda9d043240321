// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace qor {

// One row per file transfer seen this run, either way, with its speed and the
// time it has left. Lives on the main thread.
class TTransfersModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        PeerKeyRole = Qt::UserRole + 1,
        NameRole,
        SizeRole,
        ReceivedRole,
        RateRole,
        StateRole,
        DirectionRole,
        SecondsLeftRole
    };
    enum class State { Running, Done, Failed, Cancelled };
    enum class Direction { Receive, Send };
    struct Row {
        QString peerKey;
        QString name;
        qint64 size = 0;
        qint64 received = 0;     // bytes moved so far (sent, for a send)
        qint64 rate = 0;         // bytes a second, weighted towards the last seconds
        qint64 secondsLeft = -1; // at that rate; -1 while not known
        State state = State::Running;
        Direction direction = Direction::Receive;
        qint64 startedMs = 0;
        qint64 shownMs = 0;    // when the rate was last worked out
        qint64 shownBytes = 0; // the bytes moved then
        bool rated = false;    // the rate has been worked out once
        int id = 0;
    };
    // Rows kept; the oldest finished ones go first.
    static constexpr int kMaxRows = 500;
    // Least time between two updates of a running row: senders report every
    // megabyte, which on a fast network is many times a second.
    static constexpr qint64 kUpdateMs = 500;

    // "1.25M/s 剩余 01:05" (K/s below a megabyte a second; no time while it is not known).
    static QString rateText(qint64 bytesPerSecond, qint64 secondsLeft);

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Row &at(int row) const { return m_rows.at(row); }
    // The row of id; null when it is gone.
    const Row *find(int id) const;
    // The id of a new running row (rows move when old ones go), -1 when full of running ones.
    int begin(const QString &peerKey, const QString &name, Direction direction);
    void setSize(int id, qint64 size);
    // Notes the bytes moved so far. The rate, the time left and the views
    // follow at most every kUpdateMs, and when all has moved; true when they did.
    bool progress(int id, qint64 moved);
    void end(int id, State state);

private:
    int rowOf(int id) const;
    QList<Row> m_rows;
    int m_nextId = 0;
};

} // namespace qor
