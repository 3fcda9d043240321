// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace qor {

// The twelve tables of the store with every column's type, size and rules,
// turned into DDL whose CHECK and NOT NULL constraints make the engine reject
// a statement that breaks a rule, as a whole.
enum class ColType { Long, Double, DateTime, Text, Memo };

struct ColumnDef {
    QString name;
    ColType type;
    int size = 0;          // characters, for Text
    bool required = false; // NOT NULL
    bool emptyOk = true;   // zero-length text accepted
    QString defaultValue;  // SQL literal taken when an insert leaves the column out; empty for none
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList primaryKey;
    // Extra non-unique indexes (each a list of columns).
    std::vector<QStringList> indexes;

    const ColumnDef *column(const QString &name) const;
};

// The tables as the template file has them: Tb_SysInfo.SetValue Text(50),
// Tb_UserInfo.UserSign Text(40). The upgrade steps widen those two.
const std::vector<TableDef> &templateTables();
const TableDef *templateTable(const QString &name);

QString createTableSql(const TableDef &t, const QString &nameOverride = QString());
QStringList createIndexSql(const TableDef &t);

} // namespace qor
