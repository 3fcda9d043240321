// Tb_Talk_User and Tb_Talk_Group: writing messages, unread rows, histories
// and their pages by identifier, deletions.
#include "store/dmoperate_p.h"

namespace qor {

using namespace detail;

void detail::appendMessages(const TRowSet &rows, bool group, QList<TStoredMessage> &out)
{
    // Column positions once per statement, not once per row.
    const auto col = [&rows](const char *name) { return rows.columnIndex(QLatin1String(name)); };
    const int cId = col("ID"), cKey = col(group ? "GroupID" : "MAC"), cName = col(group ? "GroupName" : "UserName");
    const int cColour = col("FontColor"), cSize = col("FontSize"), cFace = col("FontName"), cStyle = col("FontStyle");
    const int cDate = col("SendDate"), cSender = col("SendName"), cIp = col("SendIP"), cMsg = col("SendMsg");
    const int cRead = col("IsRead"), cPicture = col("IsPicture"), cSend = col("IsSend"), cIsGroup = col("IsGroup");
    out.reserve(out.size() + rows.size());
    for (const QVariantList &r : rows.rows) {
        const auto at = [&r](int c) { return c >= 0 && c < r.size() ? r.at(c) : QVariant(); };
        TStoredMessage m;
        m.ID = qint32(at(cId).toLongLong());
        m.key = at(cKey).toString();
        m.name = at(cName).toString();
        m.font.colour = qint32(at(cColour).toLongLong());
        m.font.size = qint32(at(cSize).toLongLong());
        m.font.name = at(cFace).toString();
        m.font.setStyle(int(at(cStyle).toLongLong()));
        m.SendDate = TDateTime::fromText(at(cDate).toString());
        m.SendName = at(cSender).toString();
        m.SendIP = at(cIp).toString();
        m.SendMsg = at(cMsg).toString();
        m.IsRead = int(at(cRead).toLongLong());
        m.IsPicture = int(at(cPicture).toLongLong());
        m.IsSend = int(at(cSend).toLongLong());
        m.isGroup = cIsGroup >= 0 ? at(cIsGroup).toLongLong() != 0 : group;
        out << m;
    }
}

namespace {

bool readMessages(SqlConnection &c, bool group, const Sql &s, QList<TStoredMessage> &out)
{
    out.clear();
    TRowSet rows;
    if (!c.query(s.text, s.binds, rows))
        return false;
    appendMessages(rows, group, out);
    return true;
}

} // namespace

bool TDMOperate::addMessage(bool group, const QString &senderName, const QString &senderIp, const QString &name,
                            const QString &key, const QString &storedContent, const TFontBlock &font, TDateTime time,
                            int isPicture, int isRead, int isSend)
{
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
    return m_conn.exec(sql, {id, key, name, font.colour, font.size, font.name, font.style(), time.toText(), senderName,
                             senderIp, storedContent, isRead, isPicture, isSend});
}

bool TDMOperate::AddUserMessage(const QString &senderName, const QString &senderIp, const QString &addresseeName,
                                const QString &mac, const QString &storedContent, const TFontBlock &font,
                                TDateTime time, int isPicture, int isRead, int isSend)
{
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
    Transaction tx(m_conn);
    if (!tx.isActive())
        return false;
    for (int id : userIds)
        if (!m_conn.exec(QStringLiteral("delete from Tb_Talk_User where ID = ?"), {id}))
            return false;
    for (int id : groupIds)
        if (!m_conn.exec(QStringLiteral("delete from Tb_Talk_Group where ID = ?"), {id}))
            return false;
    return tx.commit();
}

} // namespace qor
