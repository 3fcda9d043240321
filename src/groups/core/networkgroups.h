// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>

namespace qor {

// The groups running clients hold, as the list window shows them: one row per
// group with how many clients answered that they hold it, this one included.
// Rows are not sorted. Lives on the main thread.
class TNetworkGroups : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows kept, and triples read from one answer: answers come from anyone.
    static constexpr int kMaxRows = 500;
    // Characters of an answer read; the rest is ignored.
    static constexpr int kMaxAnswerChars = 64 * 1024;
    // Clients whose answers a list takes (the roster's ceiling of colleagues).
    static constexpr int kMaxAnswers = 20000;
    enum Column { ColNumber, ColName, ColCreator, ColCount, ColumnCount };
    // The group ID of a row (the hidden column), under every column.
    static constexpr int IdRole = Qt::UserRole + 1;

    struct Row {
        QString id, name, creator;
        int count = 1;
    };
    struct Triple {
        QString id, name, creator;
    };

    explicit TNetworkGroups(QObject *parent = nullptr);

    // An answer's text split at commas, double quotes removed, into trimmed
    // (ID, name, creator) triples; an incomplete last triple and one with an
    // empty ID are left out.
    static QList<Triple> ParseGroupList(const QString &text);

    // Starts a new list; answers are taken until it ends.
    void begin();
    void end();
    bool active() const { return m_active; }
    // A local group: a new row counting 1.
    void addLocal(const QString &id, const QString &name, const QString &creator);
    // An answer from a client: each of its groups counts 1 more, or is a new
    // row. A client's first answer to a list counts, a repeated one (or a
    // group named twice in it) does not. False when nothing changed.
    bool addAnswer(const QString &senderKey, const QString &text);

    const QList<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int rowOf(const QString &id) const;

    QList<Row> m_rows;
    // Clients whose answer this list has taken.
    QSet<QString> m_answered;
    bool m_active = false;
};

} // namespace qor
