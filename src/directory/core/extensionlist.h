// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/storerecords.h"

#include <QAbstractTableModel>

namespace qor {

// One row of the extension list.
struct TExtensionRow {
    QString caption; // the row's position when it was added
    QString department, employee, extension, workState;
    bool operator==(const TExtensionRow &) const = default;
};

// The extension list as a table: a hidden caption column, then department,
// employee, extension and state. Rows added by a load keep their department
// and employee; a later load replaces only their state.
class TExtensionList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CaptionColumn, DepartmentColumn, EmployeeColumn, ExtensionColumn, StateColumn, ColumnCount };

    explicit TExtensionList(QObject *parent = nullptr);

    // Merges the stored extensions into the list.
    void load(const QList<TStoredAgent> &agents);
    void clear();
    const QList<TExtensionRow> &rows() const { return m_rows; }

    // A click on a column header: the same column again reverses the order,
    // another column sorts ascending. Texts compare without regard to case.
    void columnClicked(int column);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    static const QString &cell(const TExtensionRow &r, int column);

    QList<TExtensionRow> m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace qor
