// SPDX-License-Identifier: GPL-3.0-or-later
// The content search over both logs and its cache of matching identifiers.
#include "store/dmoperate_p.h"
#include "store/searchindex.h"

#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace qor {

using namespace detail;

qint64 TDMOperate::dataStamp()
{
    // Changes through this connection, and a counter that moves when another
    // connection commits.
    QVariant other;
    if (!m_conn.isOpen() || !m_conn.scalar(QStringLiteral("PRAGMA data_version"), {}, other))
        return -1;
    return (other.toLongLong() << 40) ^ qint64(sqlite3_total_changes(m_conn.handle()));
}

const TDMOperate::SearchMatches *TDMOperate::searchMatches(const THistoryFilter &f)
{
    // Only a content search scans the logs; the others are cheap as they are.
    if (!f.content)
        return nullptr;
    // A search has no conversation key; everything else must match exactly
    // (a range differing by a minute is another search).
    THistoryFilter filter = f;
    filter.key.reset();
    const qint64 stamp = dataStamp();
    if (stamp < 0)
        return nullptr;
    if (m_search.stamp == stamp && m_search.filter == filter)
        return &m_search;
    // A log whose older rows are still being indexed is scanned. Only the
    // backfill drops the record, so a log found complete here stays complete.
    bool indexed[2] = {false, false};
    if (!searchIndexComplete(m_conn, false, indexed[0]) || !searchIndexComplete(m_conn, true, indexed[1]))
        return nullptr;
    // Each log on its own connection and core; the id lists are merged.
    auto scan = [&filter, &indexed](SqlConnection &c, bool group, QList<int> &ids) {
        Sql s = logQuery(group, QStringLiteral("ID"), filter, FilterSet::Search);
        // The index narrows the rows to candidates; the filters above still decide.
        if (const QString match = searchIndexMatch(*filter.content); indexed[group] && !match.isEmpty())
            (s << QStringLiteral(" and ID in (select docid from %1 where %1 match ?)").arg(searchIndexTable(group)))
                .bind(match);
        s << QStringLiteral(" order by ID");
        return readIds(c, s, ids);
    };
    QList<int> userIds, groupIds;
    bool groupOk = false;
    std::thread worker([&] {
        groupOk = (m_scanConn.isOpen() || m_scanConn.open(m_path, m_password)) && scan(m_scanConn, true, groupIds);
    });
    const bool userOk = scan(m_conn, false, userIds);
    worker.join();
    if (!userOk || !groupOk)
        return nullptr;
    m_search.filter = filter;
    m_search.stamp = stamp;
    m_search.ids.clear();
    m_search.ids.reserve(userIds.size() + groupIds.size());
    std::merge(userIds.begin(), userIds.end(), groupIds.begin(), groupIds.end(), std::back_inserter(m_search.ids));
    m_search.userIds = std::move(userIds);
    m_search.groupIds = std::move(groupIds);
    return &m_search;
}

bool TDMOperate::CountSearchResults(const THistoryFilter &f, int &count)
{
    if (const SearchMatches *m = searchMatches(f)) {
        count = int(m->ids.size());
        return true;
    }
    if (f.content)
        return false;
    const Sql u = searchUnion(QStringLiteral("SendDate"), QStringLiteral("SendDate"), f);
    return countRows(m_conn, limited(u, QStringLiteral("select Count(1) from ("), QStringLiteral(") aa"), 0), count);
}

bool TDMOperate::SearchPageStart(const THistoryFilter &f, int firstRows, int &id)
{
    if (const SearchMatches *m = searchMatches(f)) {
        // The largest of the first k matches (of all when k is not above 0).
        const qsizetype n = firstRows > 0 ? std::min<qsizetype>(firstRows, m->ids.size()) : m->ids.size();
        id = n > 0 ? m->ids.at(n - 1) : 0;
        return true;
    }
    if (f.content)
        return false;
    const Sql p = limited(searchUnion(QStringLiteral("ID"), QStringLiteral("ID"), f),
                          QStringLiteral("select ID from ("), QStringLiteral(") aa order by ID"), firstRows);
    return countRows(m_conn, limited(p, QStringLiteral("select Max(ID) from ("), QStringLiteral(") bb"), 0), id);
}

bool TDMOperate::GetSearchPage(const THistoryFilter &f, int pageSize, int startId, QList<TStoredMessage> &rows)
{
    rows.clear();
    if (const SearchMatches *m = searchMatches(f)) {
        // The page's rows by key: the matches after startId, pageSize of them.
        auto from = std::upper_bound(m->ids.begin(), m->ids.end(), startId);
        const qsizetype left = m->ids.end() - from;
        const qsizetype n = pageSize > 0 ? std::min<qsizetype>(pageSize, left) : left;
        QVariantList binds;
        for (auto it = from; it != from + n; ++it)
            binds << *it;
        // Fixed-size key lists (padded with a repeated key) keep the
        // statement text, and so its prepared form, the same for every page.
        constexpr int kChunk = 128;
        QString marks = QStringLiteral("?");
        for (int i = 1; i < kChunk; ++i)
            marks += QStringLiteral(",?");
        const QString sql = QStringLiteral("select * from (select *,1 as IsGroup from Tb_Talk_Group where ID in (%1)"
                                           " union all select *,0 as IsGroup from Tb_Talk_User where ID in (%1)) aa"
                                           " order by ID")
                                .arg(marks);
        for (qsizetype at = 0; at < binds.size(); at += kChunk) {
            QVariantList chunk = binds.mid(at, kChunk);
            while (chunk.size() < kChunk)
                chunk << chunk.first();
            if (!readMessages(m_conn, true, sql, chunk + chunk, rows)) {
                rows.clear();
                return false;
            }
        }
        return true;
    }
    if (f.content)
        return false;
    const Sql s = limited(searchUnion(QStringLiteral("*,1 as IsGroup"), QStringLiteral("*,0 as IsGroup"), f, startId),
                          QStringLiteral("select * from ("), QStringLiteral(") aa order by ID"), pageSize);
    return readMessages(m_conn, true, s.text, s.binds, rows);
}

bool TDMOperate::GetSearchResultIds(const THistoryFilter &f, QList<int> &userIds, QList<int> &groupIds)
{
    if (const SearchMatches *m = searchMatches(f)) {
        userIds = m->userIds;
        groupIds = m->groupIds;
        return true;
    }
    groupIds.clear();
    return !f.content && logIds(m_conn, false, f, FilterSet::Search, userIds) &&
           logIds(m_conn, true, f, FilterSet::Search, groupIds);
}

bool TDMOperate::DeleteSearchResults(const THistoryFilter &f)
{
    Transaction tx(m_conn);
    if (!tx.isActive())
        return false;
    for (const bool group : {false, true}) {
        Sql s;
        s << QStringLiteral("delete from %1 where IsRead = 1").arg(tableOf(group));
        appendFilters(s, f, FilterSet::Search);
        if (!m_conn.exec(s.text, s.binds))
            return false;
    }
    return tx.commit();
}

} // namespace qor
