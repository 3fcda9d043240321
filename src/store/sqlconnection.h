// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace qor {

class TRowSet;

// The current row of a running statement, read in place (no copy of the row).
class SqlRow {
public:
    explicit SqlRow(sqlite3_stmt *st) : m_st(st) {}
    // Column names compare without regard to case; -1 when absent.
    int columnIndex(const char *name) const;
    // 0 and an empty text for a column of -1.
    qint64 integer(int column) const;
    QString text(int column) const;

private:
    sqlite3_stmt *m_st;
};

// One encrypted SQLite connection with prepared-statement reuse. Every value
// reaches the engine as a bound parameter; every failure is logged under
// "qor.store" with the engine's message. Used on one thread only.
class SqlConnection {
public:
    SqlConnection() = default;
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    // Opens (creating when create is set) and proves the password by reading
    // the schema; false for a missing, damaged or wrongly keyed file. An empty
    // password means a plain, unencrypted file.
    bool open(const QString &path, const QString &password, bool create = false);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }

    bool exec(const QString &sql, const QVariantList &binds = {});
    bool query(const QString &sql, const QVariantList &binds, TRowSet &out);
    // Calls row for every row the statement gives, without copying it first.
    bool each(const QString &sql, const QVariantList &binds, const std::function<void(const SqlRow &)> &row);
    // First column of the first row; a null QVariant when there is no row.
    bool scalar(const QString &sql, const QVariantList &binds, QVariant &out);
    // Rows changed by the last exec.
    int changes() const;

    QString lastError() const { return m_lastError; }

    // Keys applied by open() in this process, on any connection. Each one
    // costs a key derivation (tens of milliseconds) at the first read.
    static int keyDerivations();

private:
    sqlite3_stmt *prepare(const QString &sql);
    bool bindAll(sqlite3_stmt *st, const QVariantList &binds, const QString &sql);
    // Records and logs a failure of sql; always false.
    bool fail(const QString &sql, const QString &message);
    void finalizeAll();

    sqlite3 *m_db = nullptr;
    QHash<QString, sqlite3_stmt *> m_cache;
    QString m_lastError;
};

// Begins a transaction; rolls back on destruction unless committed. Inside
// a running transaction it is a savepoint, so operations that keep their own
// transaction compose into a caller's.
class Transaction {
public:
    explicit Transaction(SqlConnection &c);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isActive() const { return m_active; }
    bool commit();

private:
    SqlConnection &m_conn;
    bool m_active = false;
    QString m_savepoint; // empty for the outermost transaction
};

} // namespace qor
