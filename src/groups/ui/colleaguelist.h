// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QStringList>
#include <QTreeWidget>

namespace qor {

class TRoster;

// The colleagues of the friend tree with check boxes, one row each, the MAC
// key in a hidden column. A click on a column header sorts by it, a second
// click on the same column reverses the order. Lives on the GUI thread.
class TColleagueList : public QTreeWidget {
    Q_OBJECT
public:
    enum Field { Name, Department, Ip, Host, Mac, Hidden };
    // One column per field, captioned by its text; Mac and Hidden columns are hidden.
    TColleagueList(const QList<Field> &fields, const QStringList &captions, QWidget *parent = nullptr);

    // Every user online (the local one included), no row ticked.
    void fill(const TRoster &roster);
    int column(Field field) const { return m_fields.indexOf(field); }
    QString macOf(const QTreeWidgetItem *row) const;
    QTreeWidgetItem *rowOf(const QString &mac) const;
    QList<QTreeWidgetItem *> rows() const;

    static bool ticked(const QTreeWidgetItem *row) { return row->checkState(0) == Qt::Checked; }
    static void setTicked(QTreeWidgetItem *row, bool on) { row->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }
    QStringList tickedKeys() const;

    void selectAll();
    void selectNone();
    void invert();

signals:
    // A row's check box changed (also when set by the buttons).
    void rowTicked(QTreeWidgetItem *row, bool on);

private:
    void headerClicked(int column);

    QList<Field> m_fields;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace qor
