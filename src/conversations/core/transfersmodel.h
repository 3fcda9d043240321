// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace qor {

// One row per file transfer seen this run, either way. Lives on the main thread.
class TTransfersModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PeerKeyRole = Qt::UserRole + 1, NameRole, SizeRole, ReceivedRole, RateRole, StateRole, DirectionRole };
    enum class State { Running, Done, Failed, Cancelled };
    enum class Direction { Receive, Send };
    struct Row {
        QString peerKey;
        QString name;
        qint64 size = 0;
        qint64 received = 0; // bytes moved so far (sent, for a send)
        qint64 rate = 0;     // bytes a second since the start
        State state = State::Running;
        Direction direction = Direction::Receive;
        qint64 startedMs = 0;
        int id = 0;
    };
    // Rows kept; the oldest finished ones go first.
    static constexpr int kMaxRows = 500;

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Row &at(int row) const { return m_rows.at(row); }
    // The id of a new running row (rows move when old ones go), -1 when full of running ones.
    int begin(const QString &peerKey, const QString &name, Direction direction);
    void setSize(int id, qint64 size);
    void progress(int id, qint64 moved);
    void end(int id, State state);

private:
    int rowOf(int id) const;
    QList<Row> m_rows;
    int m_nextId = 0;
};

} // namespace qor
