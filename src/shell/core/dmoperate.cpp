/*
 * Wraps the program's SQLite store: settings rows, users and groups, the one-to-one and group
 * message logs, update records, desktop shortcuts, telephone extensions, the phone book and the
 * shared-file catalogue. Each method builds a statement with positional placeholders, runs it on
 * m_conn and returns false when the connection reports failure, so OpenDatabase has to succeed
 * first. History and search statements are built by small helpers that append text and binds in
 * step, so the placeholders line up with the values. A content search over both logs is cached as
 * one ascending ID list, keyed by the filter and a data stamp; the group log is scanned on a
 * second connection in a worker thread while the calling thread scans the user log. Paging works
 * by ID: a page start is the largest ID among the first rows, and the next page holds the IDs
 * above it.
 */
#include "shell/core/dmoperate.h"

#include "shell/core/schema.h"

#include <QDebug>
#include <QFileInfo>
#include <algorithm>
#include <thread>
#include <limits>
#include <sqlite3.h>

namespace qor {

namespace {

// A statement under construction: its text and its bound values, in order.
struct Sql {
    // The statement text; each ? in it must be matched by one entry in binds, in the same order.
    QString text;
    // Values for the placeholders, appended in the order their ? marks were written into text.
    QVariantList binds;

    // Appends text with no value; a caller that writes a ? must follow it with bind() before
    // writing the next ?.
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

// Sets how appendFilters treats name and key: User matches either party's name and the MAC, Group
// matches the sender and GroupID, Search uses no key filter.
enum class FilterSet { User, Group, Search };

// Turns text into a contains-pattern for LIKE with a backslash escape: each backslash, % or _ gets
// a backslash first so it matches literally, then % goes at both ends. Example: 50%_x becomes
// %50\%\_x%. An empty text gives %%, which matches any non-null value.
QString likeLiteral(const QString &text)
{
    QString out;
    // Two extra for the wildcards; escapes may grow the string beyond this.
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

// Filters in their fixed order: name, key, range, content.
void appendFilters(Sql &s, const THistoryFilter &f, FilterSet set)
{
    // In the user log a name matches the addressee column or the sender, so it is bound twice,
    // once for each placeholder.
    if (f.name) {
        if (set == FilterSet::User)
            (s << QStringLiteral(" and (UserName = ? or SendName = ?)")).bind(*f.name).bind(*f.name);
        else
            (s << QStringLiteral(" and SendName = ?")).bind(*f.name);
    }
    // A search spans both logs, whose key columns differ, so no key filter is added there.
    if (f.key && set != FilterSet::Search)
        (s << (set == FilterSet::User ? QStringLiteral(" and MAC = ?") : QStringLiteral(" and GroupID = ?")))
            .bind(*f.key);
    // Both ends are compared as the text of TDateTime and are inclusive, so the stored SendDate
    // text must sort in time order for the range to hold.
    if (f.range)
        (s << QStringLiteral(" and SendDate between ? and ?")).bind(f.range->first.toText()).bind(f.range->second.toText());
    // Picture messages are left out, so content matching only looks at text messages; the ESCAPE
    // character is the one likeLiteral inserts.
    if (f.content)
        (s << QStringLiteral(" and (SendMsg LIKE ? ESCAPE '\\' and IsPicture = 0)")).bind(likeLiteral(*f.content));
}

const QString kUserTable = QStringLiteral("Tb_Talk_User");
const QString kGroupTable = QStringLiteral("Tb_Talk_Group");

// Maps the group flag used by the history and search helpers onto its log table and filter set.
QString tableOf(bool group) { return group ? kGroupTable : kUserTable; }
FilterSet setOf(bool group) { return group ? FilterSet::Group : FilterSet::User; }

// Reads a single value as int: null, such as Max over no rows, gives 0, non-numeric text also
// gives 0, and it never reports failure.
bool toIntOut(const QVariant &v, int &out)
{
    if (v.isNull()) {
        out = 0;
        return true;
    }
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    out = ok ? int(n) : 0;
    return true;
}

} // namespace

// Builds a filter from form fields: an empty string leaves that filter off, and a range is set
// only when both start and end are above 0, so one end alone is ignored.
THistoryFilter THistoryFilter::fromTexts(const QString &name, const QString &key, TDateTime start, TDateTime end,
                                         const QString &content)
{
    THistoryFilter f;
    if (!name.isEmpty())
        f.name = name;
    if (!key.isEmpty())
        f.key = key;
    if (start.value > 0 && end.value > 0)
        f.range = std::make_pair(start, end);
    if (!content.isEmpty())
        f.content = content;
    return f;
}

TDMOperate::~TDMOperate()
{
    // Releases both connections and the cached search when the object goes.
    CloseDatabase();
}

// ---- connection -------------------------------------------------------------

bool TDMOperate::OpenDatabase(const QString &path, const QString &password)
{
    // Closing first drops any earlier connection, the scan connection and the cached search, so
    // nothing from a previous file carries over.
    CloseDatabase();
    if (!m_conn.open(path, password))
        return false;
    // Path and password are kept only after a successful open; searchMatches uses them to open its
    // second connection to the same file.
    m_path = path;
    m_password = password;
    return true;
}

bool TDMOperate::CloseDatabase()
{
    // Closes the worker's connection as well, so a later search reopens it on the current file.
    m_scanConn.close();
    m_conn.close();
    m_path.clear();
    m_password.clear();
    // Empties the cached matches so a search on another file does not reuse these IDs.
    m_search = SearchMatches();
    return true;
}

// Works on its own connection to the given file, independent of m_conn; returns true both when it
// compacts and when compacting is not worth it.
bool TDMOperate::CompactDatabaseFile(const QString &path, const QString &password)
{
    if (!QFileInfo(path).isFile())
        return false;
    SqlConnection c;
    if (!c.open(path, password))
        return false;
    QVariant pages, freePages;
    if (!c.scalar(QStringLiteral("PRAGMA page_count"), {}, pages) ||
        !c.scalar(QStringLiteral("PRAGMA freelist_count"), {}, freePages))
        return false;
    // Rewriting the file costs about as much as reading it; do it only when a
    // quarter or more of it (and at least 1 MiB) is free space.
    const qint64 total = pages.toLongLong();
    const qint64 unused = freePages.toLongLong();
    // Example: 1000 pages with 300 free gives 1200, not below 1000, so it vacuums; with 200 free,
    // 800 is below 1000 and the file is left alone.
    if (unused < 256 || unused * 4 < total)
        return true;
    // VACUUM builds the copy and swaps it in atomically: a failure leaves the
    // file as it was.
    return c.exec(QStringLiteral("VACUUM")) && c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// ---- identifiers -----------------------------------------------------------

int TDMOperate::NextMessageId()
{
    // After the first call the next ID comes from the in-memory counter, with no query.
    if (m_nextMessageId > 0) {
        // At the int limit it returns 0 rather than wrapping; addMessage treats 0 as failure, so
        // no further message is stored.
        if (m_nextMessageId == std::numeric_limits<qint32>::max())
            return 0;
        return ++m_nextMessageId;
    }
    QVariant v;
    // One counter serves both logs: it starts one above the larger of the two maxima, so a new
    // message in either log gets an ID above every existing one. Example: user max 40, group max
    // 57 gives 58, then 59.
    if (!m_conn.scalar(QStringLiteral("select max(coalesce((select Max(ID) from Tb_Talk_User),0),"
                                      " coalesce((select Max(ID) from Tb_Talk_Group),0))"),
                       {}, v))
        return 0;
    const qint64 top = v.toLongLong();
    // A negative value or one with no room for a next int yields 0, the failure value.
    if (top < 0 || top >= std::numeric_limits<qint32>::max())
        return 0;
    m_nextMessageId = qint32(top + 1);
    return m_nextMessageId;
}

// Returns one above the column's maximum, or 0 on any failure; callers treat 0 as failure.
int TDMOperate::NextKey(const QString &table, const QString &column)
{
    // Names come from the program, never from outside: accept only real ones.
    const TableDef *t = templateTable(table);
    // Identifiers cannot be bound as parameters, so they are formatted into the text; only names
    // known to templateTable pass, and the schema's own spellings are used.
    if (!t || !t->column(column))
        return 0;
    QVariant v;
    if (!m_conn.scalar(QStringLiteral("select Max(\"%1\") from \"%2\"").arg(t->column(column)->name, t->name), {}, v))
        return 0;
    // An empty table gives null, so the first key is 1; the value is read as a double and any
    // fraction is dropped by the int conversion.
    const double top = v.isNull() ? 0.0 : v.toDouble();
    if (top < 0 || top >= double(std::numeric_limits<qint32>::max()))
        return 0;
    return int(top) + 1;
}

// ---- single settings rows --------------------------------------------------

bool TDMOperate::setSingleSetting(const QString &type, const QString &name, const QVariant &value)
{
    // Upsert keyed by type and name: a select chooses between insert and update, and the value is
    // always stored as text.
    TRowSet rows;
    if (!m_conn.query(QStringLiteral("select SetValue from Tb_SysInfo where SetType = ? and SetName = ?"), {type, name},
                      rows))
        return false;
    if (rows.isEmpty())
        return m_conn.exec(QStringLiteral("insert into Tb_SysInfo (SetType,SetName,SetValue) values(?,?,?)"),
                           {type, name, value.toString()});
    return m_conn.exec(QStringLiteral("update Tb_SysInfo set SetValue = ? where SetType = ? and SetName = ?"),
                       {value.toString(), type, name});
}

bool TDMOperate::GetDbVersion(int &version)
{
    QVariant v;
    // A missing row or non-numeric text gives version 0 and still returns true; only a failed
    // query returns false.
    if (!m_conn.scalar(QStringLiteral("select SetValue from Tb_SysInfo where SetType = ? and SetName = ?"),
                       {QStringLiteral("S_DB"), QStringLiteral("DB_Version")}, v))
        return false;
    bool ok = false;
    // Surrounding spaces in the stored text are ignored before parsing.
    const int n = v.toString().trimmed().toInt(&ok);
    version = ok ? n : 0;
    return true;
}

bool TDMOperate::SetDbVersion(int version)
{
    return setSingleSetting(QStringLiteral("S_DB"), QStringLiteral("DB_Version"), QString::number(version));
}

bool TDMOperate::SaveSendType(int sendType)
{
    return setSingleSetting(QStringLiteral("S_System"), QStringLiteral("S_SendType"), QString::number(sendType));
}

bool TDMOperate::GetWindowLayout(QString &text)
{
    QVariant v;
    // Cleared first so a failed query leaves the output empty; a missing row also yields empty
    // text with true.
    text.clear();
    if (!m_conn.scalar(QStringLiteral("select SetValue from Tb_SysInfo where SetType = ? and SetName = ?"),
                       {QStringLiteral("S_System"), QStringLiteral("S_WinArray")}, v))
        return false;
    text = v.toString();
    return true;
}

bool TDMOperate::SaveWindowLayout(const QString &text)
{
    return setSingleSetting(QStringLiteral("S_System"), QStringLiteral("S_WinArray"), text);
}

// ---- users and groups ------------------------------------------------------

bool TDMOperate::SaveUser(const TUserCard &card, const QString &remark, bool isSelf)
{
    const QString mac = card.UserMac;
    // The MAC is the row key, so a blank or all-space MAC is refused.
    if (mac.trimmed().isEmpty())
        return false;
    // The lookup, the self-clear and the write run under one transaction and are kept only when
    // commit runs at the end.
    Transaction tx(m_conn);
    if (!tx.isActive())
        return false;
    TRowSet existing;
    if (!m_conn.query(QStringLiteral("select UserMac from Tb_UserInfo where UserMac = ?"), {mac}, existing))
        return false;
    // Clearing UserIsSelf on every row before the write leaves at most one row marked as self once
    // the call succeeds.
    if (isSelf && !m_conn.exec(QStringLiteral("update Tb_UserInfo set UserIsSelf = 0")))
        return false;
    // One list serves both statements: in the insert it follows UserMac, in the update it precedes
    // the where key, matching the column order of both texts. The remark is stored only for the
    // self row; any other user gets an empty remark, replacing an earlier one.
    const QVariantList values{card.UserIP,         card.UserName,        card.UserPCName,       card.UserGroup,
                              card.UserHead,       card.UserInHead,      card.UserPhoto,        card.UserSign,
                              card.UserGender,     card.UserBirthday.toText(), card.UserHomePhone, card.UserOfficePhoto,
                              card.UserSim,        card.UserFax,         card.UserMail,         card.UserLike,
                              isSelf ? remark : QString(), isSelf ? 1 : 0};
    bool ok;
    if (existing.isEmpty()) {
        ok = m_conn.exec(QStringLiteral("insert into Tb_UserInfo (UserMac,UserIp,UserName,UserPcName,UserGroup,UserHead,"
                                        "UserInHead,UserPhoto,UserSign,UserGender,UserBirthday,UserHomePhone,"
                                        "UserOfficePhoto,UserSim,UserFax,UserMail,UserLike,UserRemark,UserIsSelf) "
                                        "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                         QVariantList{mac} + values);
    } else {
        ok = m_conn.exec(QStringLiteral("update Tb_UserInfo set UserIp = ?, UserName = ?, UserPcName = ?, "
                                        "UserGroup = ?, UserHead = ?, UserInHead = ?, UserPhoto = ?, UserSign = ?, "
                                        "UserGender = ?, UserBirthday = ?, UserHomePhone = ?, UserOfficePhoto = ?, "
                                        "UserSim = ?, UserFax = ?, UserMail = ?, UserLike = ?, UserRemark = ?, "
                                        "UserIsSelf = ? where UserMac = ?"),
                         values + QVariantList{mac});
    }
    return ok && tx.commit();
}

// Shared read path: runs a query with positional values into rows.
bool TDMOperate::rowsOf(const QString &sql, const QVariantList &binds, TRowSet &rows)
{
    return m_conn.query(sql, binds, rows);
}

bool TDMOperate::GetUsers(TRowSet &rows)
{
    return rowsOf(QStringLiteral("select * from Tb_UserInfo"), {}, rows);
}

// Upsert keyed by GroupID; GroupID goes last in both statements so one value list fits each.
bool TDMOperate::SaveGroup(const TGroupCard &g)
{
    TRowSet existing;
    if (!m_conn.query(QStringLiteral("select GroupID from Tb_GroupInfo where GroupID = ?"), {g.GroupID}, existing))
        return false;
    const QVariantList values{g.GroupName,  g.CreateDate.toText(), g.CreateComputer, g.CreateName,
                              g.EditName,   g.EditComputer,        g.EditDate.toText(), g.GroupOwnPWD,
                              g.GroupAdminPWD, g.GroupNote,        g.GroupMemo};
    if (existing.isEmpty())
        return m_conn.exec(QStringLiteral("insert into Tb_GroupInfo (GroupName,CreateDate,CreateComputer,CreateName,"
                                          "EditName,EditComputer,EditDate,GroupOwnPWD,GroupAdminPWD,GroupNote,"
                                          "GroupMemo,GroupID,DelFlag) values(?,?,?,?,?,?,?,?,?,?,?,?,0)"),
                           values + QVariantList{g.GroupID});
    // The update also sets DelFlag back to 0, so saving a group that was marked deleted brings it
    // back.
    return m_conn.exec(QStringLiteral("update Tb_GroupInfo set GroupName = ?, CreateDate = ?, CreateComputer = ?, "
                                      "CreateName = ?, EditName = ?, EditComputer = ?, EditDate = ?, "
                                      "GroupOwnPWD = ?, GroupAdminPWD = ?, GroupNote = ?, GroupMemo = ?, "
                                      "DelFlag = 0 where GroupID = ?"),
                       values + QVariantList{g.GroupID});
}

bool TDMOperate::MarkGroupDeleted(const QString &groupId)
{
    // Only flags the group; the row and its messages stay.
    return m_conn.exec(QStringLiteral("update Tb_GroupInfo set DelFlag = 1 where GroupID = ?"), {groupId});
}

bool TDMOperate::GetGroups(int selector, TRowSet &rows)
{
    // Cleared first so an unknown selector returns false with no rows.
    rows.clear();
    switch (selector) {
    // 0 lists live groups, 1 those marked deleted, 2 every group.
    case 0:
        return rowsOf(QStringLiteral("select * from Tb_GroupInfo where DelFlag = 0"), {}, rows);
    case 1:
        return rowsOf(QStringLiteral("select * from Tb_GroupInfo where DelFlag = 1"), {}, rows);
    case 2:
        return rowsOf(QStringLiteral("select * from Tb_GroupInfo"), {}, rows);
    default:
        return false;
    }
}

// ---- message log -----------------------------------------------------------

bool TDMOperate::addMessage(bool group, const QString &senderName, const QString &senderIp, const QString &name,
                            const QString &key, const QString &storedContent, const TFontBlock &font,
                            TDateTime time, int isPicture, int isRead, int isSend)
{
    // 0 here means the counter is exhausted or its query failed.
    const int id = NextMessageId();
    if (id <= 0)
        return false;
    // key fills MAC or GroupID and name fills UserName or GroupName; the remaining columns are the
    // same in both logs.
    const QString sql = group
        ? QStringLiteral("insert into Tb_Talk_Group(ID,GroupID,GroupName,FontColor,FontSize,FontName,FontStyle,"
                         "SendDate,SendName,SendIP,SendMsg,IsRead,IsPicture,IsSend)values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
        : QStringLiteral("insert into Tb_Talk_User(ID,MAC,UserName,FontColor,FontSize,FontName,FontStyle,"
                         "SendDate,SendName,SendIP,SendMsg,IsRead,IsPicture,IsSend)values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The font is split into its colour, size, name and style columns, and the time is stored as
    // its text form.
    return m_conn.exec(sql, {id, key, name, font.colour, font.size, font.name, font.style(), time.toText(),
                             senderName, senderIp, storedContent, isRead, isPicture, isSend});
}

bool TDMOperate::AddUserMessage(const QString &senderName, const QString &senderIp, const QString &addresseeName,
                                const QString &mac, const QString &storedContent, const TFontBlock &font,
                                TDateTime time, int isPicture, int isRead, int isSend)
{
    // A user message without a MAC is refused; the group path does no such check.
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
    // Only unread rows are rewritten; the MAC limits it to one conversation.
    return m_conn.exec(QStringLiteral("Update Tb_Talk_User set IsRead = 1 where IsRead = 0 and MAC = ?"), {mac});
}

bool TDMOperate::MarkGroupMessagesRead(const QString &groupId)
{
    return m_conn.exec(QStringLiteral("Update Tb_Talk_Group set IsRead = 1 where IsRead = 0 and GroupID = ?"),
                       {groupId});
}

bool TDMOperate::GetUnreadUserMessages(const QString &mac, TRowSet &rows)
{
    // An empty MAC returns the unread messages of every conversation, in ID order.
    if (mac.isEmpty())
        return rowsOf(QStringLiteral("select * from Tb_Talk_User where IsRead=0 order by ID"), {}, rows);
    return rowsOf(QStringLiteral("select * from Tb_Talk_User where IsRead=0 and MAC = ? order by ID"), {mac}, rows);
}

bool TDMOperate::GetUnreadGroupMessages(const QString &groupId, TRowSet &rows)
{
    if (groupId.isEmpty())
        return rowsOf(QStringLiteral("select * from Tb_Talk_Group where IsRead=0 order by ID"), {}, rows);
    return rowsOf(QStringLiteral("select * from Tb_Talk_Group where IsRead=0 and GroupID = ? order by ID"), {groupId},
                  rows);
}

// History lists only read messages; unread ones stay out until marked read.
bool TDMOperate::GetUserHistory(const THistoryFilter &f, TRowSet &rows)
{
    Sql s;
    s << QStringLiteral("select * from Tb_Talk_User where IsRead = 1");
    appendFilters(s, f, FilterSet::User);
    s << QStringLiteral(" order by ID");
    return rowsOf(s.text, s.binds, rows);
}

bool TDMOperate::GetGroupHistory(const THistoryFilter &f, TRowSet &rows)
{
    Sql s;
    s << QStringLiteral("select * from Tb_Talk_Group where IsRead = 1");
    appendFilters(s, f, FilterSet::Group);
    s << QStringLiteral(" order by ID");
    return rowsOf(s.text, s.binds, rows);
}

// A contact is listed only if it has a read message and a row in Tb_UserInfo or Tb_GroupInfo.
// Union columns take the first select's names, so group rows also come out as MAC, UserName,
// SendDate, IsGroup, and the outer select renames MAC to Mac; count is bound to the limit.
bool TDMOperate::GetRecentContacts(int count, TRowSet &rows)
{
    // The newest read message per known conversation, found through the
    // (key, IsRead, SendDate) indexes rather than by grouping every message.
    return rowsOf(QStringLiteral(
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
                  {count}, rows);
}

// ---- message manager -------------------------------------------------------

namespace {

// "select <what> from <log> where IsRead = 1", the page start, the filters.
Sql logQuery(bool group, const QString &select, const THistoryFilter &f, FilterSet set, int startId = 0)
{
    // Binds follow the text: startId first when used, then the filters.
    Sql s;
    s << QStringLiteral("select %1 from %2 where IsRead = 1").arg(select, tableOf(group));
    // Pages continue after the last ID shown: startId 120 returns IDs from 121 up; 0 or less means
    // from the start.
    if (startId > 0)
        (s << QStringLiteral(" and ID > ?")).bind(startId);
    appendFilters(s, f, set);
    return s;
}

// The conversation statements shared by the one-to-one and group pages.
Sql historyBase(bool group, const QString &select, const THistoryFilter &f, int startId = 0)
{
    return logQuery(group, select, f, setOf(group), startId);
}

// Both logs, columns named as the group log's.
Sql searchUnion(const QString &selectGroup, const QString &selectUser, const THistoryFilter &f, int startId = 0)
{
    // The group part comes first in both the text and the binds, so the union's placeholders keep
    // their order.
    Sql s = logQuery(true, selectGroup, f, FilterSet::Search, startId);
    const Sql u = logQuery(false, selectUser, f, FilterSet::Search, startId);
    s << QStringLiteral(" union all ") << u.text;
    s.binds += u.binds;
    return s;
}

// Wraps inner text in prefix and suffix and adds a limit last, so its value follows all of inner's
// binds; a limit of 0 or below adds none.
Sql limited(Sql inner, const QString &prefix, const QString &suffix, int limit)
{
    Sql s;
    s << prefix << inner.text << suffix;
    s.binds = inner.binds;
    if (limit > 0)
        (s << QStringLiteral(" limit ?")).bind(limit);
    return s;
}

} // namespace

// Runs a one-value statement and reads it as int; also used for Max(ID), where no rows gives 0.
static bool countRows(SqlConnection &c, const Sql &s, int &count)
{
    QVariant v;
    if (!c.scalar(s.text, s.binds, v))
        return false;
    return toIntOut(v, count);
}

bool TDMOperate::CountUserHistory(const THistoryFilter &f, int &count)
{
    // Counts with the same where clause the page queries use, so counts and pages agree.
    return countRows(m_conn, historyBase(false, QStringLiteral("Count(1)"), f), count);
}

bool TDMOperate::CountGroupHistory(const THistoryFilter &f, int &count)
{
    return countRows(m_conn, historyBase(true, QStringLiteral("Count(1)"), f), count);
}

bool TDMOperate::CountSearchResults(const THistoryFilter &f, int &count)
{
    // A content search is counted from the cached ID list, with no further query.
    if (const SearchMatches *m = searchMatches(f)) {
        count = int(m->ids.size());
        return true;
    }
    // With a content filter but no cached list, the count fails rather than scanning the logs
    // here.
    if (f.content)
        return false;
    // Without a content filter the union of both logs is counted directly.
    Sql u = searchUnion(QStringLiteral("SendDate"), QStringLiteral("SendDate"), f);
    Sql s;
    s << QStringLiteral("select Count(1) from (") << u.text << QStringLiteral(") aa");
    s.binds = u.binds;
    return countRows(m_conn, s, count);
}

qint64 TDMOperate::dataStamp()
{
    // Changes through this connection, and a counter that moves when another
    // connection commits.
    QVariant other;
    if (!m_conn.isOpen() || !m_conn.scalar(QStringLiteral("PRAGMA data_version"), {}, other))
        return -1;
    // data_version moves when another connection commits; sqlite3_total_changes counts rows
    // changed through this handle. Shifting the first by 40 bits keeps them apart: version 3 with
    // 5 changes gives (3<<40)^5. Any write through either route changes the stamp, so the cached
    // search is rebuilt.
    return (other.toLongLong() << 40) ^ qint64(sqlite3_total_changes(m_conn.handle()));
}

const TDMOperate::SearchMatches *TDMOperate::searchMatches(const THistoryFilter &f)
{
    // Only a content search scans the logs; the others are cheap as they are.
    if (!f.content)
        return nullptr;
    // The key holds name, range and content, the filters a search applies; the key filter is left
    // out because Search ignores it. The has_value flags tell no name apart from an empty one.
    QString key;
    QDebug(&key) << f.name.has_value() << f.name.value_or(QString()) << f.range.has_value()
                 << (f.range ? f.range->first.value : 0.0) << (f.range ? f.range->second.value : 0.0) << *f.content;
    const qint64 stamp = dataStamp();
    if (stamp < 0)
        return nullptr;
    // Same filter and no change to the data since the last scan: the cached IDs stand.
    if (m_search.stamp == stamp && m_search.filterKey == key)
        return &m_search;
    // Each log on its own connection and core; the id lists are merged.
    auto scan = [&f](SqlConnection &c, bool group, QList<int> &ids) {
        // IDs of matching read rows in ascending order, which the merge below needs.
        Sql s = logQuery(group, QStringLiteral("ID"), f, FilterSet::Search);
        s << QStringLiteral(" order by ID");
        TRowSet rows;
        if (!c.query(s.text, s.binds, rows))
            return false;
        ids.reserve(rows.size());
        for (const auto &r : std::as_const(rows.rows))
            ids << int(r.first().toLongLong());
        return true;
    };
    QList<int> userIds, groupIds;
    bool groupOk = false;
    // The group log is scanned on m_scanConn in a second thread, opening it on first use with the
    // stored path and password, while this thread scans the user log on m_conn; each connection is
    // used by one thread.
    std::thread worker([&] {
        groupOk = (m_scanConn.isOpen() || m_scanConn.open(m_path, m_password)) && scan(m_scanConn, true, groupIds);
    });
    const bool userOk = scan(m_conn, false, userIds);
    // Joined before groupOk and groupIds are read, and before the locals the thread refers to go
    // out of scope.
    worker.join();
    // On any failure the cache is left as it was and null is returned, so callers with a content
    // filter report failure.
    if (!userOk || !groupOk)
        return nullptr;
    m_search.filterKey = key;
    m_search.stamp = stamp;
    m_search.ids.clear();
    m_search.ids.reserve(userIds.size() + groupIds.size());
    // Both inputs are ascending, so the merged list is too; SearchPageStart and GetSearchPage
    // depend on that order.
    std::merge(userIds.begin(), userIds.end(), groupIds.begin(), groupIds.end(), std::back_inserter(m_search.ids));
    return &m_search;
}

bool TDMOperate::UserHistoryPageStart(const THistoryFilter &f, int firstRows, int &id)
{
    // Example: firstRows 50 gives the ID of the 50th oldest match, and a page query with that
    // startId goes on from the 51st; fewer matches give the largest ID, none gives 0.
    Sql p = limited(historyBase(false, QStringLiteral("ID"), f), QString(), QStringLiteral(" order by ID"), firstRows);
    // limited with 0 only wraps the text, adding no limit.
    return countRows(m_conn, limited(p, QStringLiteral("select Max(ID) from ("), QStringLiteral(") aa"), 0), id);
}

bool TDMOperate::GroupHistoryPageStart(const THistoryFilter &f, int firstRows, int &id)
{
    // Same as the user log, on the group log with its filter set.
    Sql p = limited(historyBase(true, QStringLiteral("ID"), f), QString(), QStringLiteral(" order by ID"), firstRows);
    return countRows(m_conn, limited(p, QStringLiteral("select Max(ID) from ("), QStringLiteral(") aa"), 0), id);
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
    // Without content the first rows of both logs, ordered by ID, are read and their largest ID
    // taken.
    Sql p = limited(searchUnion(QStringLiteral("ID"), QStringLiteral("ID"), f), QStringLiteral("select ID from ("),
                    QStringLiteral(") aa order by ID"), firstRows);
    return countRows(m_conn, limited(p, QStringLiteral("select Max(ID) from ("), QStringLiteral(") bb"), 0), id);
}

bool TDMOperate::GetUserHistoryPage(const THistoryFilter &f, int pageSize, int startId, TRowSet &rows)
{
    Sql s = limited(historyBase(false, QStringLiteral("*"), f, startId), QString(), QStringLiteral(" order by ID"),
                    pageSize);
    return rowsOf(s.text, s.binds, rows);
}

bool TDMOperate::GetGroupHistoryPage(const THistoryFilter &f, int pageSize, int startId, TRowSet &rows)
{
    Sql s = limited(historyBase(true, QStringLiteral("*"), f, startId), QString(), QStringLiteral(" order by ID"),
                    pageSize);
    return rowsOf(s.text, s.binds, rows);
}

bool TDMOperate::GetSearchPage(const THistoryFilter &f, int pageSize, int startId, TRowSet &rows)
{
    if (const SearchMatches *m = searchMatches(f)) {
        // The page's rows by key: the matches after startId, pageSize of them.
        auto from = std::upper_bound(m->ids.begin(), m->ids.end(), startId);
        const qsizetype left = m->ids.end() - from;
        const qsizetype n = pageSize > 0 ? std::min<qsizetype>(pageSize, left) : left;
        QVariantList binds;
        for (auto it = from; it != from + n; ++it)
            binds << *it;
        // A query that matches nothing still fills rows with a search page's columns, IsGroup
        // included.
        if (binds.isEmpty()) {
            // Still answer with the columns of a search page.
            return rowsOf(QStringLiteral("select * from (select *,1 as IsGroup from Tb_Talk_Group union all "
                                         "select *,0 as IsGroup from Tb_Talk_User) aa where 0"),
                          {}, rows);
        }
        // Fixed-size key lists (padded with a repeated key) keep the
        // statement text, and so its prepared form, the same for every page.
        constexpr int kChunk = 128;
        // Builds ?,?,...,? with kChunk marks, used for both IN lists.
        QString marks = QStringLiteral("?");
        for (int i = 1; i < kChunk; ++i)
            marks += QStringLiteral(",?");
        const QString sql = QStringLiteral("select * from (select *,1 as IsGroup from Tb_Talk_Group where ID in (%1)"
                                           " union all select *,0 as IsGroup from Tb_Talk_User where ID in (%1)) aa"
                                           " order by ID")
                                .arg(marks);
        rows.clear();
        for (qsizetype at = 0; at < binds.size(); at += kChunk) {
            // Example: 130 keys give chunks of 128 and 2; the second is padded with its first key
            // to 128. A key repeated in an IN list matches once, so padding adds no rows.
            QVariantList chunk = binds.mid(at, kChunk);
            while (chunk.size() < kChunk)
                chunk << chunk.first();
            TRowSet part;
            // The chunk is bound twice, once for each IN list of the union.
            if (!rowsOf(sql, chunk + chunk, part)) {
                // One failed chunk empties the whole answer, so no partial page is returned.
                rows.clear();
                return false;
            }
            // Columns come from the first chunk; each chunk is sorted by ID and chunks follow the
            // ascending list, so the page stays in ID order.
            if (rows.columns.isEmpty())
                rows.columns = part.columns;
            rows.rows += part.rows;
        }
        return true;
    }
    if (f.content)
        return false;
    // Without content the union of both logs is paged directly, with startId applied in each part.
    Sql s = limited(searchUnion(QStringLiteral("*,1 as IsGroup"), QStringLiteral("*,0 as IsGroup"), f, startId),
                    QStringLiteral("select * from ("), QStringLiteral(") aa order by ID"), pageSize);
    return rowsOf(s.text, s.binds, rows);
}

// Deletes only read messages that match; an empty filter removes every read message in the log.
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

// Both logs change under one transaction, kept only when commit runs; the key filter is not
// applied here.
bool TDMOperate::DeleteSearchResults(const THistoryFilter &f)
{
    Transaction tx(m_conn);
    if (!tx.isActive())
        return false;
    for (const QString &table : {kUserTable, kGroupTable}) {
        Sql s;
        s << QStringLiteral("delete from %1 where IsRead = 1").arg(table);
        appendFilters(s, f, FilterSet::Search);
        if (!m_conn.exec(s.text, s.binds))
            return false;
    }
    return tx.commit();
}

// One statement per ID under one transaction, kept only when commit runs; empty lists delete
// nothing.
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

// ---- updates -----------------------------------------------------------------

bool TDMOperate::DeleteUpdate(const QString &version)
{
    return m_conn.exec(QStringLiteral("delete from Tb_UpdateInfo where Version = ?"), {version});
}

bool TDMOperate::GetUpdates(TDateTime before, TRowSet &rows)
{
    // A time above 0 keeps only updates strictly before it, compared as text; otherwise every row
    // is returned.
    if (before.value > 0)
        return rowsOf(QStringLiteral("select * from Tb_UpdateInfo where UpdateTime < ?"), {before.toText()}, rows);
    return rowsOf(QStringLiteral("select * from Tb_UpdateInfo"), {}, rows);
}

bool TDMOperate::SaveUpdate(const QString &version, const QString &fileName, TDateTime time, int isUpdate,
                            int isDelete)
{
    // Upsert keyed by Version.
    TRowSet existing;
    if (!m_conn.query(QStringLiteral("select Version from Tb_UpdateInfo where Version = ?"), {version}, existing))
        return false;
    // Version goes last so the same list fits the insert columns and the update's where clause.
    const QVariantList values{fileName, time.toText(), isUpdate, isDelete, version};
    if (existing.isEmpty())
        return m_conn.exec(QStringLiteral("insert into Tb_UpdateInfo (UpdateFileName,UpdateTime,IsUpdate,IsDelete,"
                                          "Version) values(?,?,?,?,?)"),
                           values);
    return m_conn.exec(QStringLiteral("update Tb_UpdateInfo set UpdateFileName = ?, UpdateTime = ?, IsUpdate = ?, "
                                      "IsDelete = ? where Version = ?"),
                       values);
}

bool TDMOperate::SetUpdateInstalled(const QString &version, int value)
{
    return m_conn.exec(QStringLiteral("Update Tb_UpdateInfo set IsUpdate = ? where Version = ?"), {value, version});
}

// ---- desktop shortcuts -------------------------------------------------------

bool TDMOperate::AddShortcut(const QString &path, const QString &caption, int &id)
{
    // 0 from NextKey means failure; id is set only after the insert succeeds.
    const int next = NextKey(QStringLiteral("Tb_DesktopInfo"), QStringLiteral("ID"));
    if (next <= 0 ||
        !m_conn.exec(QStringLiteral("insert into Tb_DesktopInfo(ID,FilePath,ShortcutName) values (?,?,?)"),
                     {next, path, caption}))
        return false;
    id = next;
    return true;
}

bool TDMOperate::RenameShortcut(int id, const QString &caption)
{
    return m_conn.exec(QStringLiteral("Update Tb_DesktopInfo set ShortcutName = ? where ID = ?"), {caption, id});
}

bool TDMOperate::DeleteShortcut(int id)
{
    return m_conn.exec(QStringLiteral("delete from Tb_DesktopInfo where ID = ?"), {id});
}

bool TDMOperate::GetShortcuts(TRowSet &rows)
{
    return rowsOf(QStringLiteral("select * from Tb_DesktopInfo"), {}, rows);
}

// ---- telephone extensions ----------------------------------------------------

bool TDMOperate::SaveAgent(const QString &extension, const QString &employee, const QString &workState, int flag,
                           const QString &department)
{
    TRowSet existing;
    // Upsert keyed by extension, which goes last in both statements.
    if (!m_conn.query(QStringLiteral("select Agent from Tb_AgentInfo where Agent = ?"), {extension}, existing))
        return false;
    const QVariantList values{employee, workState, flag, department, extension};
    if (existing.isEmpty())
        return m_conn.exec(
            QStringLiteral("insert into Tb_AgentInfo (Employee,WorkState,Flag,Department,Agent) values(?,?,?,?,?)"),
            values);
    return m_conn.exec(QStringLiteral("update Tb_AgentInfo set Employee = ?, WorkState = ?, Flag = ?, "
                                      "Department = ? where Agent = ?"),
                       values);
}

bool TDMOperate::ClearAgents()
{
    // Removes every extension row.
    return m_conn.exec(QStringLiteral("delete from Tb_AgentInfo"));
}

bool TDMOperate::GetAgents(TRowSet &rows)
{
    return rowsOf(QStringLiteral("select * from Tb_AgentInfo"), {}, rows);
}

// ---- phone book --------------------------------------------------------------

bool TDMOperate::InsertLinkman(const Linkman &m, int &empId)
{
    // Same key rule as shortcuts: empId is set only after the insert succeeds.
    const int next = NextKey(QStringLiteral("Tb_LinkManInfo"), QStringLiteral("EmpID"));
    if (next <= 0 ||
        !m_conn.exec(QStringLiteral("insert into Tb_LinkManInfo(EmpID,EmpName,EmpSex,EmpBirth,GroupName,SmallGroup,"
                                    "EMail,EmpPhone,Remark,Flag) values (?,?,?,?,?,?,?,?,?,?)"),
                     {next, m.name, m.sex, m.birthday, m.group, m.subGroup, m.email, m.phones, m.remark, m.flag}))
        return false;
    empId = next;
    return true;
}

bool TDMOperate::UpdateLinkman(int empId, const Linkman &m)
{
    return m_conn.exec(QStringLiteral("update Tb_LinkManInfo set EmpName = ?, EmpSex = ?, EmpBirth = ?, "
                                      "GroupName = ?, SmallGroup = ?, EMail = ?, EmpPhone = ?, Remark = ?, Flag = ? "
                                      "where EmpID = ?"),
                       {m.name, m.sex, m.birthday, m.group, m.subGroup, m.email, m.phones, m.remark, m.flag, empId});
}

bool TDMOperate::DeleteLinkman(int empId)
{
    return m_conn.exec(QStringLiteral("delete from Tb_LinkManInfo where EmpID = ?"), {empId});
}

bool TDMOperate::GetLinkmen(TRowSet &rows)
{
    return rowsOf(QStringLiteral("select * from Tb_LinkManInfo"), {}, rows);
}

bool TDMOperate::DeleteLinkmanGroup(const QString &group)
{
    // Removes every contact in the group, its sub-groups included.
    return m_conn.exec(QStringLiteral("delete from Tb_LinkManInfo where GroupName = ?"), {group});
}

bool TDMOperate::DeleteLinkmanSubgroup(const QString &group, const QString &subGroup)
{
    // Removes only the contacts filed under that group and sub-group pair.
    return m_conn.exec(QStringLiteral("delete from Tb_LinkManInfo where GroupName = ? and SmallGroup = ?"),
                       {group, subGroup});
}

// ---- shared catalogue --------------------------------------------------------

bool TDMOperate::AddSharedEntry(const QString &category, const QString &sizeText, const QString &path, int &id)
{
    // The key is bound as a double here and in the delete and update below, so all three use the
    // same numeric form.
    const int next = NextKey(QStringLiteral("Tb_FileShareInfo"), QStringLiteral("ID"));
    if (next <= 0 ||
        !m_conn.exec(QStringLiteral("insert into Tb_FileShareInfo(ID,AppType,FileSize,FileName) values (?,?,?,?)"),
                     {double(next), category, sizeText, path}))
        return false;
    id = next;
    return true;
}

bool TDMOperate::DeleteSharedEntry(int id)
{
    return m_conn.exec(QStringLiteral("delete from Tb_FileShareInfo where ID = ?"), {double(id)});
}

bool TDMOperate::SetSharedEntryType(int id, const QString &category)
{
    return m_conn.exec(QStringLiteral("update Tb_FileShareInfo set AppType = ? where ID = ?"), {category, double(id)});
}

bool TDMOperate::GetSharedEntries(TRowSet &rows)
{
    return rowsOf(QStringLiteral("select * from Tb_FileShareInfo"), {}, rows);
}

} // namespace qor
