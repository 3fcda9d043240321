// SPDX-License-Identifier: GPL-3.0-or-later
// The data module: the connection, identifiers and the statement pieces the
// table families (dm_*.cpp) share.
#include "store/dmoperate_p.h"

#include "store/schema.h"

#include <QFileInfo>
#include <limits>

namespace qor {

namespace detail {

namespace {

// Prefixes a backslash to each backslash, percent sign and underscore, then wraps the text in
// percent signs, so LIKE does a literal substring match. For example, "50%_off" becomes
// "%50\%\_off%". This pairs with the ESCAPE '\\' clause in appendFilters.
QString likeLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('%');
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += ch;
    }
    out += QLatin1Char('%');
    return out;
}

} // namespace

QString tableOf(bool group)
{
    return group ? QStringLiteral("Tb_Talk_Group") : QStringLiteral("Tb_Talk_User");
}

// Each clause's values are bound right after its text, so binds stay in placeholder order.
void appendFilters(Sql &s, const THistoryFilter &f, FilterSet set)
{
    if (f.name) {
        // Only the one-to-one log matches a name against either UserName or SendName, so it binds
        // the name twice. The group log and a search match SendName only.
        if (set == FilterSet::User)
            (s << QStringLiteral(" and (UserName = ? or SendName = ?)")).bind(*f.name).bind(*f.name);
        else
            (s << QStringLiteral(" and SendName = ?")).bind(*f.name);
    }
    // A search spans both logs, which key on different columns, so the key is skipped for it.
    if (f.key && set != FilterSet::Search)
        (s << (set == FilterSet::User ? QStringLiteral(" and MAC = ?") : QStringLiteral(" and GroupID = ?")))
            .bind(*f.key);
    // BETWEEN includes both ends, compared as toText() strings.
    if (f.range)
        (s << QStringLiteral(" and SendDate between ? and ?"))
            .bind(f.range->first.toText())
            .bind(f.range->second.toText());
    // Picture messages are never matched by a content filter.
    if (f.content)
        (s << QStringLiteral(" and (SendMsg LIKE ? ESCAPE '\\' and IsPicture = 0)")).bind(likeLiteral(*f.content));
}

Sql logQuery(bool group, const QString &select, const THistoryFilter &f, FilterSet set, int startId)
{
    Sql s;
    // Only rows with IsRead = 1 are ever selected.
    s << QStringLiteral("select %1 from %2 where IsRead = 1").arg(select, tableOf(group));
    // A startId of 0 or below starts from the first row; above 0 it keeps only identifiers after
    // it.
    if (startId > 0)
        (s << QStringLiteral(" and ID > ?")).bind(startId);
    appendFilters(s, f, set);
    return s;
}

Sql searchUnion(const QString &selectGroup, const QString &selectUser, const THistoryFilter &f, int startId)
{
    // The group half comes first, and its binds stay ahead of the user half's. Because of this,
    // the appended list matches the order of the placeholders. UNION ALL keeps duplicate rows.
    Sql s = logQuery(true, selectGroup, f, FilterSet::Search, startId);
    const Sql u = logQuery(false, selectUser, f, FilterSet::Search, startId);
    s << QStringLiteral(" union all ") << u.text;
    s.binds += u.binds;
    return s;
}

Sql limited(const Sql &inner, const QString &prefix, const QString &suffix, int limit)
{
    Sql s;
    s << prefix << inner.text << suffix;
    s.binds = inner.binds;
    // The limit value is bound after the inner binds, since its placeholder comes last in the
    // text.
    if (limit > 0)
        (s << QStringLiteral(" limit ?")).bind(limit);
    return s;
}

bool countRows(SqlConnection &c, const Sql &s, int &count)
{
    QVariant v;
    if (!c.scalar(s.text, s.binds, v))
        return false;
    // A value that is not numeric gives 0 but still returns true. The 64-bit count is narrowed to
    // int.
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    count = ok ? int(n) : 0;
    return true;
}

} // namespace detail

THistoryFilter THistoryFilter::fromTexts(const QString &name, const QString &key, TDateTime start, TDateTime end,
                                         const QString &content)
{
    THistoryFilter f;
    if (!name.isEmpty())
        f.name = name;
    if (!key.isEmpty())
        f.key = key;
    // A range needs both ends; if only one is above zero, no date filter applies at all.
    if (start.value > 0 && end.value > 0)
        f.range = std::make_pair(start, end);
    if (!content.isEmpty())
        f.content = content;
    return f;
}

TDMOperate::~TDMOperate()
{
    CloseDatabase();
}

// ---- connection -------------------------------------------------------------

bool TDMOperate::OpenDatabase(const QString &path, const QString &password)
{
    // Closing first means a failed open leaves nothing open, with both the path and the password
    // empty.
    CloseDatabase();
    if (!m_conn.open(path, password))
        return false;
    m_path = path;
    m_password = password;
    return true;
}

bool TDMOperate::CloseDatabase()
{
    m_scanConn.close();
    m_conn.close();
    m_path.clear();
    m_password.clear();
    // Drops the cached search identifiers, since they describe only the store that was open.
    m_search = SearchMatches();
    return true;
}

namespace {

// Rewriting the file costs about as much as reading it; do it only when a
// quarter or more of it (and at least 1 MiB) is free space.
bool compactWhenWorthIt(SqlConnection &c)
{
    QVariant pages, freePages;
    if (!c.scalar(QStringLiteral("PRAGMA page_count"), {}, pages) ||
        !c.scalar(QStringLiteral("PRAGMA freelist_count"), {}, freePages))
        return false;
    // For example, with 2000 pages and 400 free, 400 × 4 = 1600 < 2000, so nothing is done. With
    // 600 free, the file is vacuumed. Fewer than 256 free pages are never worth it. Skipping still
    // returns true.
    const qint64 total = pages.toLongLong();
    const qint64 unused = freePages.toLongLong();
    if (unused < 256 || unused * 4 < total)
        return true;
    // VACUUM builds the copy and swaps it in atomically: a failure leaves the
    // file as it was. The checkpoint makes the file itself shrink.
    return c.exec(QStringLiteral("VACUUM")) && c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

} // namespace

bool TDMOperate::CompactDatabaseFile(const QString &path, const QString &password)
{
    // Only an existing regular file is opened, so a wrong path is never created as a new store.
    if (!QFileInfo(path).isFile())
        return false;
    SqlConnection c;
    return c.open(path, password) && compactWhenWorthIt(c);
}

bool TDMOperate::CompactOpenDatabase()
{
    if (!m_conn.isOpen())
        return false;
    // VACUUM may renumber rows of tables without an integer key.
    m_search = SearchMatches();
    return compactWhenWorthIt(m_conn);
}

// ---- identifiers -----------------------------------------------------------

int TDMOperate::NextMessageId()
{
    // After the first lookup, identifiers come from the in-memory counter without reading the
    // logs. When it reaches the qint32 maximum, 0 is returned from then on.
    if (m_nextMessageId > 0) {
        if (m_nextMessageId == std::numeric_limits<qint32>::max())
            return 0;
        return ++m_nextMessageId;
    }
    QVariant v;
    // Takes the highest ID across both logs, so identifiers stay unique over both; an empty table
    // counts as 0, and an empty store starts at 1.
    if (!m_conn.scalar(QStringLiteral("select max(coalesce((select Max(ID) from Tb_Talk_User),0),"
                                      " coalesce((select Max(ID) from Tb_Talk_Group),0))"),
                       {}, v))
        return 0;
    const qint64 top = v.toLongLong();
    // An out-of-range maximum returns 0 and leaves the counter unset, so the next call queries
    // again.
    if (top < 0 || top >= std::numeric_limits<qint32>::max())
        return 0;
    m_nextMessageId = qint32(top + 1);
    return m_nextMessageId;
}

int TDMOperate::NextKey(const QString &table, const QString &column)
{
    // Names come from the program, never from outside: accept only real ones.
    const TableDef *t = templateTable(table);
    // Both names are checked against the schema definition, and the quoted names come from that
    // definition, never from the arguments.
    if (!t || !t->column(column))
        return 0;
    QVariant v;
    if (!m_conn.scalar(QStringLiteral("select Max(\"%1\") from \"%2\"").arg(t->column(column)->name, t->name), {}, v))
        return 0;
    // A null maximum, meaning an empty table, yields 1. Reading as a double also covers Double
    // columns such as Tb_FileShareInfo.ID, and the fraction is truncated, so 4.0 gives 5.
    const double top = v.isNull() ? 0.0 : v.toDouble();
    // 0 signals failure, which is why callers reject any result of 0 or below.
    if (top < 0 || top >= double(std::numeric_limits<qint32>::max()))
        return 0;
    return int(top) + 1;
}

} // namespace qor
