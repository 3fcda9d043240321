// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/tdatetime.h"

#include <QList>
#include <QStringList>
#include <QVariant>

namespace qor {

// A detached copy of every row and column a statement returned, in the
// statement's order; the caller keeps and walks it after the query is gone.
class TRowSet {
public:
    QStringList columns;
    QList<QVariantList> rows;

    int size() const { return int(rows.size()); }
    bool isEmpty() const { return rows.isEmpty(); }
    void clear()
    {
        columns.clear();
        rows.clear();
    }

    // Column names compare without regard to case; -1 when absent.
    int columnIndex(const QString &name) const;
    QVariant value(int row, const QString &column) const;
    QString text(int row, const QString &column) const;
    qint64 integer(int row, const QString &column) const;
    double number(int row, const QString &column) const;
    // Date/Time columns hold "yyyy-mm-dd hh:mm:ss".
    TDateTime dateTime(int row, const QString &column) const;
};

} // namespace qor
