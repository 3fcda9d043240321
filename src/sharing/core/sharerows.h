// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace qor {

// The rows of the file sharing window: the local catalogue and every answer
// of the current listing, one row per owner and path. The window's six lists
// are views of it filtered by CategoryTagRole. Lives on the main thread.
class TShareRows : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows kept in all: answers come from anyone.
    static constexpr int kMaxRows = 200000;
    enum Column { ColOperate, ColName, ColCategory, ColType, ColSize, ColOwner, ColumnCount };
    enum Role {
        CategoryTagRole = Qt::UserRole + 1, // 1 to 5
        OwnerKeyRole,
        PathRole,
        IpRole,
        IdRole, // the local table's ID, -1 for another client's row
        LocalRole,
    };

    struct Row {
        QString category; // as stored or received
        QString sizeText;
        QString path; // a folder's ends in "\"
        QString ownerName;
        QString ownerKey;
        QString ip;
        int id = -1;
        bool local() const { return id >= 0; }
    };

    explicit TShareRows(QObject *parent = nullptr);

    void clear();
    // False when a row of the same owner and path is listed, or the model is full.
    bool add(const Row &row);
    // Adds rows in one insertion; returns how many were new.
    int addAll(const QList<Row> &rows);
    // The row of a local ID, -1 when none.
    int rowOfId(int id) const;
    bool setCategory(int id, const QString &category);
    bool removeId(int id);
    bool contains(const QString &ownerKey, const QString &path) const;

    const QList<Row> &rows() const { return m_rows; }
    const Row &at(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    static QString keyOf(const QString &ownerKey, const QString &path);

    QList<Row> m_rows;
    QSet<QString> m_keys;
};

} // namespace qor
