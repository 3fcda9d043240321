// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/searchindex.h"

#include "store/rowset.h"
#include "store/sqlconnection.h"

#include <QVariant>
#include <cstring>
#include <sqlite3.h>
#include <vector>

// The FTS3/4 tokenizer interface (version 0) as the engine defines it; its
// header is not installed with the library.
struct sqlite3_tokenizer_module;
struct sqlite3_tokenizer {
    const sqlite3_tokenizer_module *pModule;
};
struct sqlite3_tokenizer_cursor {
    sqlite3_tokenizer *pTokenizer;
};
struct sqlite3_tokenizer_module {
    int iVersion;
    int (*xCreate)(int argc, const char *const *argv, sqlite3_tokenizer **ppTokenizer);
    int (*xDestroy)(sqlite3_tokenizer *pTokenizer);
    int (*xOpen)(sqlite3_tokenizer *pTokenizer, const char *pInput, int nBytes, sqlite3_tokenizer_cursor **ppCursor);
    int (*xClose)(sqlite3_tokenizer_cursor *pCursor);
    int (*xNext)(sqlite3_tokenizer_cursor *pCursor, const char **ppToken, int *pnBytes, int *piStartOffset,
                 int *piEndOffset, int *piPosition);
};

namespace qor {

namespace {

constexpr const char *kTokenizer = "qorbytes";
constexpr int kSpan = 2; // bytes per token

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One token: its text and where it came from.
struct Token {
    char text[2 * kSpan];
    int size;
    int start, end, position;
};

struct Cursor {
    sqlite3_tokenizer_cursor base;
    std::vector<Token> tokens;
    size_t next = 0;
};

const char kHex[] = "0123456789ABCDEF";

// A stored content: runs of "$" + two hex digits (either case, as LIKE
// compares them). Anything else breaks a run, and positions jump there, so no
// phrase spans the break.
void tokenizeStored(const char *in, int n, std::vector<Token> &out)
{
    struct Byte {
        unsigned char value;
        int offset, position;
    };
    std::vector<Byte> bytes;
    bytes.reserve(size_t(n / 3));
    std::vector<size_t> runEnds; // index one past each run's last byte
    int position = 0;
    for (int i = 0; i < n;) {
        const int hi = i + 2 < n && in[i] == '$' ? hexValue(in[i + 1]) : -1;
        const int lo = hi >= 0 ? hexValue(in[i + 2]) : -1;
        if (lo < 0) {
            if (!bytes.empty() && (runEnds.empty() || runEnds.back() != bytes.size()))
                runEnds.push_back(bytes.size());
            position += kSpan;
            ++i;
            continue;
        }
        bytes.push_back({static_cast<unsigned char>(hi * 16 + lo), i, position++});
        i += 3;
    }
    if (!bytes.empty() && (runEnds.empty() || runEnds.back() != bytes.size()))
        runEnds.push_back(bytes.size());
    out.reserve(bytes.size());
    size_t runStart = 0;
    for (const size_t runEnd : runEnds) {
        // Every pair of neighbouring bytes; a search of one byte never asks the index.
        for (size_t i = runStart; i + kSpan <= runEnd; ++i) {
            Token t{};
            const size_t last = i + kSpan;
            for (size_t k = i; k < last; ++k) {
                t.text[t.size++] = kHex[bytes[k].value >> 4];
                t.text[t.size++] = kHex[bytes[k].value & 15];
            }
            t.start = bytes[i].offset;
            t.end = bytes[last - 1].offset + 3;
            t.position = bytes[i].position;
            out.push_back(t);
        }
        runStart = runEnd;
    }
}

// A query written by searchIndexMatch: words of hex digits, each one token.
void tokenizeQuery(const char *in, int n, std::vector<Token> &out)
{
    int position = 0;
    for (int i = 0; i < n;) {
        if (hexValue(in[i]) < 0) {
            ++i;
            continue;
        }
        Token t{};
        t.start = i;
        while (i < n && hexValue(in[i]) >= 0) {
            if (t.size < 2 * kSpan)
                t.text[t.size++] = kHex[hexValue(in[i])];
            ++i;
        }
        t.end = i;
        t.position = position++;
        out.push_back(t);
    }
}

int create(int, const char *const *, sqlite3_tokenizer **pp)
{
    *pp = static_cast<sqlite3_tokenizer *>(sqlite3_malloc(sizeof(sqlite3_tokenizer)));
    if (!*pp)
        return SQLITE_NOMEM;
    std::memset(*pp, 0, sizeof(sqlite3_tokenizer));
    return SQLITE_OK;
}

int destroy(sqlite3_tokenizer *p)
{
    sqlite3_free(p);
    return SQLITE_OK;
}

int open(sqlite3_tokenizer *, const char *in, int n, sqlite3_tokenizer_cursor **pp)
{
    if (n < 0)
        n = in ? int(std::strlen(in)) : 0;
    auto *c = new (std::nothrow) Cursor();
    if (!c)
        return SQLITE_NOMEM;
    // Stored contents always hold "$"; the queries this program writes never do.
    if (n > 0 && std::memchr(in, '$', size_t(n)))
        tokenizeStored(in, n, c->tokens);
    else
        tokenizeQuery(in, n, c->tokens);
    *pp = &c->base;
    return SQLITE_OK;
}

int close(sqlite3_tokenizer_cursor *p)
{
    delete reinterpret_cast<Cursor *>(p);
    return SQLITE_OK;
}

int next(sqlite3_tokenizer_cursor *p, const char **token, int *size, int *start, int *end, int *position)
{
    auto *c = reinterpret_cast<Cursor *>(p);
    if (c->next >= c->tokens.size())
        return SQLITE_DONE;
    const Token &t = c->tokens[c->next++];
    *token = t.text;
    *size = t.size;
    *start = t.start;
    *end = t.end;
    *position = t.position;
    return SQLITE_OK;
}

const sqlite3_tokenizer_module kModule = {0, create, destroy, open, close, next};

} // namespace

bool registerSearchTokenizer(sqlite3 *db)
{
    // The two-argument fts3_tokenizer() is off unless the connection allows it.
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 1, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts3_tokenizer(?, ?)", -1, &st, nullptr) != SQLITE_OK)
        return false;
    const sqlite3_tokenizer_module *module = &kModule;
    sqlite3_bind_text(st, 1, kTokenizer, -1, SQLITE_STATIC);
    sqlite3_bind_blob(st, 2, &module, sizeof(module), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

QString searchIndexMatch(const QString &escaped)
{
    if (escaped.size() % 3 != 0)
        return QString();
    QStringList bytes;
    for (qsizetype i = 0; i < escaped.size(); i += 3) {
        const QString unit = escaped.mid(i, 3);
        const bool hex = unit.at(1).unicode() < 128 && unit.at(2).unicode() < 128 &&
                         hexValue(char(unit.at(1).unicode())) >= 0 && hexValue(char(unit.at(2).unicode())) >= 0;
        if (unit.at(0) != QLatin1Char('$') || !hex)
            return QString();
        bytes << unit.mid(1).toUpper();
    }
    // A single byte would be a prefix of hundreds of terms: the scan is as quick.
    if (bytes.size() < kSpan)
        return QString();
    QStringList pairs;
    for (qsizetype i = 0; i + kSpan <= bytes.size(); ++i)
        pairs << bytes.mid(i, kSpan).join(QString());
    return QLatin1Char('"') + pairs.join(QLatin1Char(' ')) + QLatin1Char('"');
}

QString searchIndexTable(bool group)
{
    return group ? QStringLiteral("Tb_Talk_Group_Search") : QStringLiteral("Tb_Talk_User_Search");
}

namespace {

// One row per log with older rows not yet indexed: indexed up to ID Done,
// still to do up to ID Upto (the log's last row when the index was created).
const QString kBackfill = QStringLiteral("Tb_Talk_Search_Backfill");

QString logTable(bool group)
{
    return group ? QStringLiteral("Tb_Talk_Group") : QStringLiteral("Tb_Talk_User");
}

// Names are the program's own; only they are written into the statements.
QString withNames(QString statement, bool group)
{
    return statement.replace(QLatin1String("{idx}"), searchIndexTable(group))
        .replace(QLatin1String("{log}"), logTable(group))
        .replace(QLatin1String("{rec}"), kBackfill)
        .replace(QLatin1String("{tok}"), QLatin1String(kTokenizer));
}

bool hasBackfillTable(SqlConnection &c, bool &has)
{
    QVariant n;
    if (!c.scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = ?"), {kBackfill},
                  n))
        return false;
    has = n.toInt() > 0;
    return true;
}

} // namespace

bool ensureSearchIndex(SqlConnection &c)
{
    QVariant present;
    if (!c.scalar(QStringLiteral("select count(*) from sqlite_master where name in (?, ?)"),
                  {searchIndexTable(false), searchIndexTable(true)}, present))
        return false;
    if (present.toInt() == 2)
        return true;
    Transaction tx(c);
    bool ok =
        tx.isActive() && c.exec(withNames(QStringLiteral("CREATE TABLE IF NOT EXISTS {rec} (LogName TEXT PRIMARY KEY, "
                                                         "Done INTEGER NOT NULL, Upto INTEGER NOT NULL)"),
                                          false));
    for (const bool group : {false, true}) {
        // The index keeps no copy of the text and is never told of deletions: it only
        // proposes candidates, which must still be rows of the log that match, so entries
        // of deleted rows (or of an identifier used again, or indexed twice) cost space,
        // never a wrong result, and deleting a conversation costs nothing extra.
        const QStringList ddl{
            QStringLiteral("DROP TABLE IF EXISTS {idx}"),
            QStringLiteral("CREATE VIRTUAL TABLE {idx} USING fts4(content=\"\", matchinfo=fts3, SendMsg, "
                           "tokenize={tok})"),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS {idx}_ai AFTER INSERT ON {log} BEGIN "
                           "INSERT INTO {idx}(docid, SendMsg) VALUES(new.ID, new.SendMsg); END"),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS {idx}_au AFTER UPDATE OF ID, SendMsg ON {log} BEGIN "
                           "INSERT INTO {idx}(docid, SendMsg) VALUES(new.ID, new.SendMsg); END"),
        };
        for (const QString &statement : ddl)
            ok = ok && c.exec(withNames(statement, group));
        // The rows already there are left to the backfill; a fresh file has none.
        ok = ok && c.exec(withNames(QStringLiteral("DELETE FROM {rec} WHERE LogName = ?"), group), {logTable(group)}) &&
             c.exec(withNames(QStringLiteral("INSERT INTO {rec}(LogName, Done, Upto) SELECT ?, "
                                             "(SELECT min(ID) FROM {log}) - 1, (SELECT max(ID) FROM {log}) "
                                             "WHERE EXISTS (SELECT 1 FROM {log})"),
                              group),
                    {logTable(group)});
    }
    return ok && tx.commit();
}

bool searchIndexComplete(SqlConnection &c, bool group, bool &complete)
{
    // Files indexed in one go have no record table.
    bool has = false;
    if (!hasBackfillTable(c, has))
        return false;
    QVariant n = 0;
    if (has && !c.scalar(withNames(QStringLiteral("select count(*) from {rec} where LogName = ?"), group),
                         {logTable(group)}, n))
        return false;
    complete = n.toInt() == 0;
    return true;
}

bool backfillSearchIndex(SqlConnection &c, int rows, bool &more)
{
    more = false;
    bool has = false;
    if (!hasBackfillTable(c, has))
        return false;
    if (!has)
        return true;
    // Immediate, so the write never fails on a snapshot another writer moved past.
    Transaction tx(c);
    TRowSet rec;
    if (!tx.isActive() ||
        !c.query(withNames(QStringLiteral("select LogName, Done, Upto from {rec} order by LogName limit 1"), false), {},
                 rec))
        return false;
    if (rec.size() == 0)
        return true;
    const QString name = rec.text(0, QStringLiteral("LogName"));
    const qint64 done = rec.integer(0, QStringLiteral("Done"));
    const qint64 upto = rec.integer(0, QStringLiteral("Upto"));
    bool ok = true;
    if (name != logTable(false) && name != logTable(true)) {
        ok = c.exec(withNames(QStringLiteral("delete from {rec} where LogName = ?"), false), {name});
    } else {
        const bool group = name == logTable(true);
        QVariant last;
        ok = c.scalar(withNames(QStringLiteral("select max(ID) from (select ID from {log} where ID > ? and ID <= ? "
                                               "order by ID limit ?)"),
                                group),
                      {done, upto, rows}, last);
        if (ok && !last.isNull()) {
            ok = c.exec(withNames(QStringLiteral("insert into {idx}(docid, SendMsg) select ID, SendMsg from {log} "
                                                 "where ID > ? and ID <= ? order by ID"),
                                  group),
                        {done, last});
        }
        if (ok && (last.isNull() || last.toLongLong() >= upto))
            ok = c.exec(withNames(QStringLiteral("delete from {rec} where LogName = ?"), group), {name});
        else if (ok)
            ok = c.exec(withNames(QStringLiteral("update {rec} set Done = ? where LogName = ?"), group), {last, name});
    }
    QVariant left;
    ok = ok && c.scalar(withNames(QStringLiteral("select count(*) from {rec}"), false), {}, left);
    if (!ok || !tx.commit())
        return false;
    more = left.toInt() > 0;
    return true;
}

} // namespace qor
