// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pieces the table families of TDMOperate share: statement building, the
// filter sets of the conversation queries, and turning rows into records.
#include "store/dmoperate.h"
#include "store/rowset.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace qor::detail {

// A statement under construction: its text and its bound values, in order.
struct Sql {
    QString text;
    QVariantList binds;

    Sql &operator<<(const QString &t)
    {
        text += t;
        return *this;
    }
    Sql &bind(const QVariant &v)
    {
        binds << v;
        return *this;
    }
};

enum class FilterSet { User, Group, Search };

QString tableOf(bool group);

// Filters in their fixed order: name, key, range, content.
void appendFilters(Sql &s, const THistoryFilter &f, FilterSet set);

// "select <what> from <log> where IsRead = 1", the page start, the filters.
Sql logQuery(bool group, const QString &select, const THistoryFilter &f, FilterSet set, int startId = 0);
// Both logs, group log first, so the columns are named as the group log's.
Sql searchUnion(const QString &selectGroup, const QString &selectUser, const THistoryFilter &f, int startId = 0);
// prefix + inner + suffix, with " limit n" when n is above 0.
Sql limited(const Sql &inner, const QString &prefix, const QString &suffix, int limit);

// The first column of every row as identifiers.
bool readIds(SqlConnection &c, const Sql &s, QList<int> &ids);
// The identifiers of a log's rows under the filters, ascending.
bool logIds(SqlConnection &c, bool group, const THistoryFilter &f, FilterSet set, QList<int> &ids);

// A single number out of a statement: 0 when it gave no row or a null.
bool countRows(SqlConnection &c, const Sql &s, int &count);

// Runs a select and makes one record per row; out is empty on failure.
template <typename T, typename Convert>
bool readRows(SqlConnection &c, const QString &sql, const QVariantList &binds, QList<T> &out, Convert convert)
{
    out.clear();
    TRowSet rows;
    if (!c.query(sql, binds, rows))
        return false;
    out.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        out << convert(rows, i);
    return true;
}

// Appends the rows of a select on a message log (the group log's column
// names when group is set); an IsGroup column, where the statement has one,
// tells each row's log. On failure out is as it was.
bool readMessages(SqlConnection &c, bool group, const QString &sql, const QVariantList &binds,
                  QList<TStoredMessage> &out);

} // namespace qor::detail
