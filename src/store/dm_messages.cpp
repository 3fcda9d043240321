// SPDX-License-Identifier: GPL-3.0-or-later
// Tb_Talk_User and Tb_Talk_Group: writing messages, unread rows, histories
// and their pages by identifier, deletions.
#include "store/dmoperate_p.h"

#include <algorithm>
#include <optional>

namespace qor {

using namespace detail;

// Appends the rows of any message select to out, for either log; group picks the key and name
// columns (GroupID and GroupName, or MAC and UserName). On failure out is cut back to its size on
// entry, so rows it already held survive and no partial result is left.
bool detail::readMessages(SqlConnection &c, bool group, const QString &sql, const QVariantList &binds,
                          QList<TStoredMessage> &out)
{
    // Column positions once per statement, not once per row.
    struct Columns {
        int id, key, name, colour, size, face, style, date, sender, ip, msg, read, picture, send, isGroup;
    };
    // Stays empty until the first row arrives; an empty result never resolves the columns and
    // appends nothing.
    std::optional<Columns> k;
    const qsizetype before = out.size();
    const bool ok = c.each(sql, binds, [&](const SqlRow &r) {
        // Column positions can only be looked up through a row, so the first row resolves them for
        // all rows that follow.
        if (!k) {
            const auto col = [&r](const char *name) { return r.columnIndex(name); };
            k = Columns{col("ID"),
                        col(group ? "GroupID" : "MAC"),
                        col(group ? "GroupName" : "UserName"),
                        col("FontColor"),
                        col("FontSize"),
                        col("FontName"),
                        col("FontStyle"),
                        col("SendDate"),
                        col("SendName"),
                        col("SendIP"),
                        col("SendMsg"),
                        col("IsRead"),
                        col("IsPicture"),
                        col("IsSend"),
                        col("IsGroup")};
        }
        TStoredMessage m;
        m.ID = qint32(r.integer(k->id));
        m.key = r.text(k->key);
        m.name = r.text(k->name);
        m.font.colour = qint32(r.integer(k->colour));
        m.font.size = qint32(r.integer(k->size));
        m.font.name = r.text(k->face);
        m.font.setStyle(int(r.integer(k->style)));
        // The date is stored as text (see TDateTime::toText in addMessage) and parsed back here.
        m.SendDate = TDateTime::fromText(r.text(k->date));
        m.SendName = r.text(k->sender);
        m.SendIP = r.text(k->ip);
        m.SendMsg = r.text(k->msg);
        m.IsRead = int(r.integer(k->read));
        m.IsPicture = int(r.integer(k->picture));
        m.IsSend = int(r.integer(k->send));
        // Neither table has an IsGroup column, so it exists only when a union query adds it, as in
        // the search pages. A negative index means it is absent, and the flag then falls back to
        // the group argument.
        m.isGroup = k->isGroup >= 0 ? r.integer(k->isGroup) != 0 : group;
        out << m;
    });
    if (!ok)
        out.resize(before);
    return ok;
}

namespace {

// Unlike detail::readMessages, this overload clears out first, so each caller gets only this
// statement's rows.
bool readMessages(SqlConnection &c, bool group, const Sql &s, QList<TStoredMessage> &out)
{
    out.clear();
    return detail::readMessages(c, group, s.text, s.binds, out);
}

} // namespace

bool TDMOperate::addMessage(bool group, const QString &senderName, const QString &senderIp, const QString &name,
                            const QString &key, const QString &storedContent, const TFontBlock &font, TDateTime time,
                            int isPicture, int isRead, int isSend)
{
    // An identifier not above 0 is treated as failure, and nothing is inserted.
    const int id = NextMessageId();
    if (id <= 0)
        return false;
    const QString sql =
        group ? QStringLiteral(
                    "insert into Tb_Talk_Group(ID,GroupID,GroupName,FontColor,FontSize,FontName,FontStyle,"
                    "SendDate,SendName,SendIP,SendMsg,IsRead,IsPicture,IsSend)values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
              : QStringLiteral(
                    "insert into Tb_Talk_User(ID,MAC,UserName,FontColor,FontSize,FontName,FontStyle,"
                    "SendDate,SendName,SendIP,SendMsg,IsRead,IsPicture,IsSend)values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The binds follow the column list (IsRead before IsPicture), not the parameter order, in
    // which isPicture comes first.
    return m_conn.exec(sql, {id, key, name, font.colour, font.size, font.name, font.style(), time.toText(), senderName,
                             senderIp, storedContent, isRead, isPicture, isSend});
}

bool TDMOperate::AddUserMessage(const QString &senderName, const QString &senderIp, const QString &addresseeName,
                                const QString &mac, const QString &storedContent, const TFontBlock &font,
                                TDateTime time, int isPicture, int isRead, int isSend)
{
    // A user message without a MAC is refused. Group messages have no such check and accept an
    // empty groupId.
    if (mac.isEmpty())
        return false;
    return addMessage(false, senderName, senderIp, addresseeName, mac, storedContent, font, time, isPicture, isRead,
                      isSend);
}

bool TDMOperate::AddGroupMessage(const QString &senderName, const QString &senderIp, const QString &groupName,
                                 const QString &groupId, const QString &storedContent, const TFontBlock &font,
                                 TDateTime time, int isPicture, int isRead, int isSend)
{
    return addMessage(true, senderName, senderIp, groupName, groupId, storedContent, font, time, isPicture, isRead,
                      isSend);
}

bool TDMOperate::MarkUserMessagesRead(const QString &mac)
{
    // Only unread rows are touched, so marking an already-read conversation changes no rows.
    return m_conn.exec(QStringLiteral("Update Tb_Talk_User set IsRead = 1 where IsRead = 0 and MAC = ?"), {mac});
}

bool TDMOperate::MarkGroupMessagesRead(const QString &groupId)
{
    return m_conn.exec(QStringLiteral("Update Tb_Talk_Group set IsRead = 1 where IsRead = 0 and GroupID = ?"),
                       {groupId});
}

bool TDMOperate::GetUnreadUserMessages(const QString &mac, QList<TStoredMessage> &rows)
{
    Sql s;
    // An empty MAC selects the unread rows of every user conversation, in ascending ID order.
    if (mac.isEmpty())
        s << QStringLiteral("select * from Tb_Talk_User where IsRead=0 order by ID");
    else
        (s << QStringLiteral("select * from Tb_Talk_User where IsRead=0 and MAC = ? order by ID")).bind(mac);
    return readMessages(m_conn, false, s, rows);
}

bool TDMOperate::GetUnreadGroupMessages(const QString &groupId, QList<TStoredMessage> &rows)
{
    Sql s;
    if (groupId.isEmpty())
        s << QStringLiteral("select * from Tb_Talk_Group where IsRead=0 order by ID");
    else
        (s << QStringLiteral("select * from Tb_Talk_Group where IsRead=0 and GroupID = ? order by ID")).bind(groupId);
    return readMessages(m_conn, true, s, rows);
}

bool TDMOperate::GetUserHistory(const THistoryFilter &f, QList<TStoredMessage> &rows)
{
    // logQuery builds the select of the given columns with the filters of the set; ordering by ID
    // lists the log in ascending identifier order.
    Sql s = logQuery(false, QStringLiteral("*"), f, FilterSet::User);
    s << QStringLiteral(" order by ID");
    return readMessages(m_conn, false, s, rows);
}

bool TDMOperate::GetGroupHistory(const THistoryFilter &f, QList<TStoredMessage> &rows)
{
    Sql s = logQuery(true, QStringLiteral("*"), f, FilterSet::Group);
    s << QStringLiteral(" order by ID");
    return readMessages(m_conn, true, s, rows);
}

// count is bound to the limit. A conversation appears only if its user or group is in Tb_UserInfo
// or Tb_GroupInfo and has at least one read message. The union takes its column names from the
// first branch, so the group rows also arrive as Mac and UserName.
bool TDMOperate::GetRecentContacts(int count, QList<TRecentContactRow> &rows)
{
    // The newest read message per known conversation, found through the
    // (key, IsRead, SendDate) indexes rather than by grouping every message.
    return readRows(
        m_conn,
        QStringLiteral(
            "select MAC as Mac, UserName, IsGroup from ("
            " select * from (select b.UserMac as MAC, b.UserName as UserName,"
            "  (select Max(a.SendDate) from Tb_Talk_User a where a.MAC = b.UserMac and a.IsRead = 1) as SendDate,"
            "  0 as IsGroup from Tb_UserInfo b"
            "  where exists (select 1 from Tb_Talk_User a where a.MAC = b.UserMac and a.IsRead = 1))"
            " union all "
            " select * from (select d.GroupID, d.GroupName,"
            "  (select Max(c.SendDate) from Tb_Talk_Group c where c.GroupID = d.GroupID and c.IsRead = 1),"
            "  1 from Tb_GroupInfo d"
            "  where exists (select 1 from Tb_Talk_Group c where c.GroupID = d.GroupID and c.IsRead = 1))"
            ") aa order by SendDate desc limit ?"),
        {count}, rows, [](const TRowSet &r, int i) {
            // IsGroup is 0 for the user branch and 1 for the group branch; it is turned into a
            // bool here.
            return TRecentContactRow{r.text(i, QStringLiteral("Mac")), r.text(i, QStringLiteral("UserName")),
                                     r.integer(i, QStringLiteral("IsGroup")) != 0};
        });
}

// ---- message manager: one log, paging by identifier -------------------------

bool TDMOperate::CountUserHistory(const THistoryFilter &f, int &count)
{
    return countRows(m_conn, logQuery(false, QStringLiteral("Count(1)"), f, FilterSet::User), count);
}

bool TDMOperate::CountGroupHistory(const THistoryFilter &f, int &count)
{
    return countRows(m_conn, logQuery(true, QStringLiteral("Count(1)"), f, FilterSet::Group), count);
}

// Finds where the first page ends: the largest of the first firstRows identifiers in ascending
// order. For example, identifiers 3, 7, 9 and 12 with firstRows 2 give 3 and 7, so id becomes 7.
bool TDMOperate::UserHistoryPageStart(const THistoryFilter &f, int firstRows, int &id)
{
    const Sql p = limited(logQuery(false, QStringLiteral("ID"), f, FilterSet::User), QString(),
                          QStringLiteral(" order by ID"), firstRows);
    return countRows(m_conn, limited(p, QStringLiteral("select Max(ID) from ("), QStringLiteral(") aa"), 0), id);
}

bool TDMOperate::GroupHistoryPageStart(const THistoryFilter &f, int firstRows, int &id)
{
    const Sql p = limited(logQuery(true, QStringLiteral("ID"), f, FilterSet::Group), QString(),
                          QStringLiteral(" order by ID"), firstRows);
    return countRows(m_conn, limited(p, QStringLiteral("select Max(ID) from ("), QStringLiteral(") aa"), 0), id);
}

bool TDMOperate::GetUserHistoryPage(const THistoryFilter &f, int pageSize, int startId, QList<TStoredMessage> &rows)
{
    // startId is passed on to logQuery together with the filters, and pageSize limits the ordered
    // result.
    const Sql s = limited(logQuery(false, QStringLiteral("*"), f, FilterSet::User, startId), QString(),
                          QStringLiteral(" order by ID"), pageSize);
    return readMessages(m_conn, false, s, rows);
}

bool TDMOperate::GetGroupHistoryPage(const THistoryFilter &f, int pageSize, int startId, QList<TStoredMessage> &rows)
{
    const Sql s = limited(logQuery(true, QStringLiteral("*"), f, FilterSet::Group, startId), QString(),
                          QStringLiteral(" order by ID"), pageSize);
    return readMessages(m_conn, true, s, rows);
}

bool TDMOperate::DeleteUserHistory(const THistoryFilter &f)
{
    Sql s;
    // Only read messages are deleted, so unread rows survive whatever the filter selects.
    s << QStringLiteral("delete from Tb_Talk_User where IsRead = 1");
    appendFilters(s, f, FilterSet::User);
    return m_conn.exec(s.text, s.binds);
}

bool TDMOperate::DeleteGroupHistory(const THistoryFilter &f)
{
    Sql s;
    s << QStringLiteral("delete from Tb_Talk_Group where IsRead = 1");
    appendFilters(s, f, FilterSet::Group);
    return m_conn.exec(s.text, s.binds);
}

bool TDMOperate::DeleteMessagesById(const QList<int> &userIds, const QList<int> &groupIds)
{
    return DeleteMessageRows(m_conn, userIds, groupIds);
}

// Deletes both logs' rows inside one transaction. Any failed statement, or a keepGoing that
// returns false, returns before the commit.
bool DeleteMessageRows(SqlConnection &c, const QList<int> &userIds, const QList<int> &groupIds,
                       const std::function<bool(int)> &keepGoing, int slice)
{
    // Keys go in lists of a fixed size (padded with a repeated key), so one
    // prepared statement serves every list; a statement per row costs more
    // than the row itself.
    constexpr int kKeys = 500;
    // Builds kKeys placeholders, "?,?,...,?", shared by every statement for both tables.
    QString marks = QStringLiteral("?");
    for (int i = 1; i < kKeys; ++i)
        marks += QStringLiteral(",?");
    Transaction tx(c);
    if (!tx.isActive())
        return false;
    int done = 0;
    for (const bool group : {false, true}) {
        // Works on a copy, so sorting does not reorder the caller's list.
        QList<int> ids = group ? groupIds : userIds;
        // In key order the table's pages are visited once each.
        std::sort(ids.begin(), ids.end());
        const QString sql = QStringLiteral("delete from %1 where ID in (%2)").arg(tableOf(group), marks);
        for (qsizetype at = 0; at < ids.size(); at += kKeys) {
            QVariantList binds;
            binds.reserve(kKeys);
            // The last chunk is padded by repeating the final identifier. For example, 1203
            // identifiers make chunks starting at 0, 500 and 1000; the last holds 203 real keys
            // and repeats the key at position 1202 in its other 297 places. An empty list never
            // enters the loop, so ids.size() - 1 is never used as an index.
            for (qsizetype i = at; i < at + kKeys; ++i)
                binds << ids.at(std::min(i, ids.size() - 1));
            if (!c.exec(sql, binds))
                return false;
            const int before = done;
            // done counts real keys only, not padding; over both tables it keeps adding up, for
            // example 500, 1000 and 1203.
            done += int(std::min<qsizetype>(kKeys, ids.size() - at));
            // keepGoing is asked only when done crosses a multiple of slice. With slice 1000 and
            // the counts 500, 1000 and 1203, only the step from 500 to 1000 asks.
            if (keepGoing && done / slice != before / slice && !keepGoing(done))
                return false;
        }
    }
    // Asked once more before the commit, so a short deletion can still be called off.
    return (!keepGoing || keepGoing(done)) && tx.commit();
}

bool detail::readIds(SqlConnection &c, const Sql &s, QList<int> &ids)
{
    // The list is cleared first, so a failed query leaves it empty.
    ids.clear();
    TRowSet rows;
    if (!c.query(s.text, s.binds, rows))
        return false;
    ids.reserve(rows.size());
    for (const QVariantList &r : std::as_const(rows.rows))
        ids << int(r.first().toLongLong());
    return true;
}

bool detail::logIds(SqlConnection &c, bool group, const THistoryFilter &f, FilterSet set, QList<int> &ids)
{
    // The identifiers come in ascending order, the order the search code also keeps for its merged
    // lists.
    Sql s = logQuery(group, QStringLiteral("ID"), f, set);
    s << QStringLiteral(" order by ID");
    return readIds(c, s, ids);
}

bool TDMOperate::GetUserHistoryIds(const THistoryFilter &f, QList<int> &ids)
{
    return logIds(m_conn, false, f, FilterSet::User, ids);
}

bool TDMOperate::GetGroupHistoryIds(const THistoryFilter &f, QList<int> &ids)
{
    return logIds(m_conn, true, f, FilterSet::Group, ids);
}

} // namespace qor
