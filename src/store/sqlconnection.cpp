// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/sqlconnection.h"

#include "store/searchindex.h"

#include "store/rowset.h"
#include "store/storelog.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <sqlite3.h>

namespace qor {

// Defines the category declared in storelog.h; fail() writes its warnings under it.
Q_LOGGING_CATEGORY(lcStore, "qor.store")

namespace {
// Pages of 4 KiB scan and insert several times faster than the cipher's
// default 1 KiB; every file of the client is written with them.
constexpr const char *kCipherSetup = "PRAGMA cipher_page_size = 4096";
// When the cache is full, a new statement finalizes the whole cache rather than one entry, so the
// 65th distinct SQL text empties all 64 and starts the cache again.
constexpr int kMaxCachedStatements = 64;
// Atomic so that connections opened on separate threads add to the count without a race.
std::atomic<int> g_keyDerivations{0};

// Counts only successful sqlite3_key calls. A failed call leaves the count as it was.
bool applyKey(sqlite3 *db, const QByteArray &key)
{
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        return false;
    ++g_keyDerivations;
    return true;
}
} // namespace

int SqlConnection::keyDerivations()
{
    return g_keyDerivations;
}

SqlConnection::~SqlConnection()
{
    close();
}

// Order matters: key, then the first read that proves it, then tokenizer, journal and cache
// settings. Any failed step closes the handle and returns false with the first error in
// m_lastError.
bool SqlConnection::open(const QString &path, const QString &password, bool create)
{
    close();
    m_lastError.clear();
    // Checked before the engine opens anything, so a missing file without create fails with a
    // plain "no database file" message.
    if (!create && !QFileInfo(path).isFile()) {
        return fail(QStringLiteral("open ") + path, QStringLiteral("no database file"));
    }
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        // The engine can hand back a handle even when the open fails, and that handle must still
        // be closed. db is null only when allocation itself failed.
        const QString err = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return fail(QStringLiteral("open ") + path, err);
    }
    m_db = db;
    // An empty password opens a plain file: the engine without its cipher.
    const QByteArray key = password.toUtf8();
    bool ok = key.isEmpty()
                  ? exec(QStringLiteral("PRAGMA page_size = 4096"))
                  : (applyKey(db, key) || fail(QStringLiteral("sqlite3_key"), QString::fromUtf8(sqlite3_errmsg(db)))) &&
                        exec(QString::fromLatin1(kCipherSetup));
    // A wrong key is only noticed at the first read.
    QVariant n;
    ok = ok && scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, n);
    // The message logs' triggers tokenize with it, on every connection that writes.
    ok = ok &&
         (registerSearchTokenizer(db) || fail(QStringLiteral("fts3_tokenizer"), QString::fromUtf8(sqlite3_errmsg(db))));
    // WAL keeps every committed transaction through a crash of the process
    // without a sync per commit; a power cut may lose only the newest ones.
    ok = ok && exec(QStringLiteral("PRAGMA journal_mode = WAL")) && exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    // A negative cache_size counts kibibytes: 65536 KiB is 64 MiB.
    ok = ok && exec(QStringLiteral("PRAGMA cache_size = -65536")); // 64 MiB of decrypted pages
    if (!ok) {
        const QString err = m_lastError;
        close();
        m_lastError = err;
        return false;
    }
    // Waits up to 2000 ms for another connection's lock before a statement gives up with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 2000);
    return true;
}

void SqlConnection::finalizeAll()
{
    for (sqlite3_stmt *st : std::as_const(m_cache))
        sqlite3_finalize(st);
    m_cache.clear();
}

// Statements are finalized before the handle is closed. Calling close twice is harmless, because
// m_db is null after the first call.
void SqlConnection::close()
{
    finalizeAll();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// The cache is keyed by the exact SQL text. A reused statement is reset and its bindings cleared,
// so no values from the previous call carry over.
sqlite3_stmt *SqlConnection::prepare(const QString &sql)
{
    if (!m_db) {
        fail(sql, QStringLiteral("not open"));
        return nullptr;
    }
    if (sqlite3_stmt *st = m_cache.value(sql)) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return st;
    }
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        fail(sql, QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_finalize(st);
        return nullptr;
    }
    if (m_cache.size() >= kMaxCachedStatements)
        finalizeAll();
    m_cache.insert(sql, st);
    return st;
}

bool SqlConnection::fail(const QString &sql, const QString &message)
{
    m_lastError = message;
    qCWarning(lcStore).noquote() << message << "--" << sql;
    return false;
}

// The count must match exactly. Null and unknown values bind as NULL; integer kinds and bool bind
// as int64 (true is 1); float kinds bind as double. Every other type binds as the UTF-8 text of
// toString().
bool SqlConnection::bindAll(sqlite3_stmt *st, const QVariantList &binds, const QString &sql)
{
    if (sqlite3_bind_parameter_count(st) != binds.size())
        return fail(sql, QStringLiteral("parameter count mismatch: %1 expected, %2 given")
                             .arg(sqlite3_bind_parameter_count(st))
                             .arg(binds.size()));
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds.at(i);
        int rc;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(st, i + 1);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, i + 1, v.toDouble());
            break;
        default: {
            const QByteArray t = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because t is
            // destroyed at the end of this block.
            rc = sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK)
            return fail(sql, QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    return true;
}

bool SqlConnection::exec(const QString &sql, const QVariantList &binds)
{
    // Runs through each() with a callback that does nothing, so any rows a statement yields are
    // stepped over and dropped.
    return each(sql, binds, [](const SqlRow &) {});
}

bool SqlConnection::query(const QString &sql, const QVariantList &binds, TRowSet &out)
{
    out.clear();
    sqlite3_stmt *st = prepare(sql);
    if (!st || !bindAll(st, binds, sql))
        return false;
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c)
        out.columns << QString::fromUtf8(sqlite3_column_name(st, c));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(n);
        for (int c = 0; c < n; ++c) {
            // INTEGER becomes qint64, FLOAT becomes double, and NULL becomes an invalid QVariant.
            // Text and blobs are both read as UTF-8 text.
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                row << QVariant(qint64(sqlite3_column_int64(st, c)));
                break;
            case SQLITE_FLOAT:
                row << QVariant(sqlite3_column_double(st, c));
                break;
            case SQLITE_NULL:
                row << QVariant();
                break;
            default:
                row << QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                  sqlite3_column_bytes(st, c)));
            }
        }
        out.rows << row;
    }
    // On a step error out is cleared, so the rows read before the error are not returned.
    if (rc != SQLITE_DONE) {
        fail(sql, QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_reset(st);
        out.clear();
        return false;
    }
    // Reset ends the statement, which releases its read and lets the cached statement run again.
    sqlite3_reset(st);
    return true;
}

bool SqlConnection::each(const QString &sql, const QVariantList &binds, const std::function<void(const SqlRow &)> &row)
{
    sqlite3_stmt *st = prepare(sql);
    if (!st || !bindAll(st, binds, sql))
        return false;
    // A view onto the statement: it is valid only inside the callback, because the next step
    // replaces the row.
    const SqlRow current(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(current);
    if (rc != SQLITE_DONE) {
        // The message is the step's; reset would replace it with its own.
        fail(sql, QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_reset(st);
        return false;
    }
    sqlite3_reset(st);
    return true;
}

// A linear search on each call; sqlite3_stricmp ignores ASCII case.
int SqlRow::columnIndex(const char *name) const
{
    for (int c = 0, n = sqlite3_column_count(m_st); c < n; ++c)
        if (sqlite3_stricmp(sqlite3_column_name(m_st, c), name) == 0)
            return c;
    return -1;
}

qint64 SqlRow::integer(int column) const
{
    return column >= 0 ? sqlite3_column_int64(m_st, column) : 0;
}

QString SqlRow::text(int column) const
{
    if (column < 0)
        return QString();
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_st, column));
    return QString::fromUtf8(t, sqlite3_column_bytes(m_st, column));
}

bool SqlConnection::scalar(const QString &sql, const QVariantList &binds, QVariant &out)
{
    TRowSet rows;
    if (!query(sql, binds, rows))
        return false;
    // Gives a null QVariant when there is no row or no column. This still counts as success.
    out = rows.isEmpty() || rows.columns.isEmpty() ? QVariant() : rows.rows.first().first();
    return true;
}

int SqlConnection::changes() const
{
    // The count is of the latest INSERT, UPDATE or DELETE completed on the handle, whichever call
    // ran it.
    return m_db ? sqlite3_changes(m_db) : 0;
}

Transaction::Transaction(SqlConnection &c) : m_conn(c)
{
    // Autocommit off means a transaction is already open, so this one nests as a savepoint. The
    // process-wide counter gives the names qor_sp1, qor_sp2 and so on. Otherwise BEGIN IMMEDIATE
    // takes the write lock at the start.
    if (m_conn.isOpen() && sqlite3_get_autocommit(m_conn.handle()) == 0) {
        static std::atomic<int> counter{0};
        m_savepoint = QStringLiteral("qor_sp%1").arg(++counter);
        m_active = m_conn.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
    } else {
        m_active = m_conn.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    // ROLLBACK TO undoes the savepoint's changes but leaves it on the stack; RELEASE then removes
    // it and leaves the outer transaction running.
    if (m_savepoint.isEmpty()) {
        m_conn.exec(QStringLiteral("ROLLBACK"));
    } else {
        m_conn.exec(QStringLiteral("ROLLBACK TO ") + m_savepoint);
        m_conn.exec(QStringLiteral("RELEASE ") + m_savepoint);
    }
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    // Cleared first, so the destructor does nothing after a commit. A second commit returns false.
    m_active = false;
    if (!m_savepoint.isEmpty()) {
        if (m_conn.exec(QStringLiteral("RELEASE ") + m_savepoint))
            return true;
        // A failed release or commit is undone here, because the destructor will no longer act.
        m_conn.exec(QStringLiteral("ROLLBACK TO ") + m_savepoint);
        m_conn.exec(QStringLiteral("RELEASE ") + m_savepoint);
        return false;
    }
    if (m_conn.exec(QStringLiteral("COMMIT")))
        return true;
    m_conn.exec(QStringLiteral("ROLLBACK"));
    return false;
}

} // namespace qor
