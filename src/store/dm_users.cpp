// SPDX-License-Identifier: GPL-3.0-or-later
// Tb_UserInfo and Tb_GroupInfo: the peers and groups this client knows.
#include "store/dmoperate_p.h"

#include <optional>
#include <sqlite3.h>

namespace qor {

using detail::readRows;

namespace {

// Settings rows named by group number; old readers of the settings table
// skip types they do not know.
const QString kGroupCreatorType = QStringLiteral("S_GroupCreator");

} // namespace

// Upsert of a peer card keyed on UserMac. A MAC that is empty or only whitespace is rejected
// before any statement runs.
bool TDMOperate::SaveUser(const TUserCard &card, const QString &remark, bool isSelf)
{
    const QString mac = card.UserMac;
    if (mac.trimmed().isEmpty())
        return false;
    // A peer's card is one statement; inside a caller's batch a savepoint
    // per card would journal (and encrypt) every page it touches once more.
    std::optional<Transaction> tx;
    // sqlite3_get_autocommit is nonzero when no transaction is open on the handle. The own card
    // always gets its own transaction, because it changes other rows too. A peer's card gets one
    // only when the caller has no batch open; inside a batch its statements join the caller's
    // transaction.
    if (isSelf || sqlite3_get_autocommit(m_conn.handle()) != 0)
        tx.emplace(m_conn);
    // A transaction that could not be started fails the call before anything is written.
    if (tx && !tx->isActive())
        return false;
    TRowSet existing;
    if (!m_conn.query(QStringLiteral("select UserMac from Tb_UserInfo where UserMac = ?"), {mac}, existing))
        return false;
    // Clears the self flag on every row inside the same transaction as the write below. After the
    // commit, only this card's row has UserIsSelf set to 1.
    if (isSelf && !m_conn.exec(QStringLiteral("update Tb_UserInfo set UserIsSelf = 0")))
        return false;
    // The order matches the insert's columns after UserMac and the update's set list. A peer is
    // always stored with an empty remark and UserIsSelf 0, so saving a peer over an existing row
    // clears its remark.
    const QVariantList values{card.UserIP,
                              card.UserName,
                              card.UserPCName,
                              card.UserGroup,
                              card.UserHead,
                              card.UserInHead,
                              card.UserPhoto,
                              card.UserSign,
                              card.UserGender,
                              card.UserBirthday.toText(),
                              card.UserHomePhone,
                              card.UserOfficePhoto,
                              card.UserSim,
                              card.UserFax,
                              card.UserMail,
                              card.UserLike,
                              isSelf ? remark : QString(),
                              isSelf ? 1 : 0};
    bool ok;
    if (existing.isEmpty()) {
        // For the insert, mac goes first as the UserMac column. For the update below, it goes last
        // as the where parameter.
        ok =
            m_conn.exec(QStringLiteral("insert into Tb_UserInfo (UserMac,UserIp,UserName,UserPcName,UserGroup,UserHead,"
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
    // A commit happens only when this call opened the transaction. Inside a caller's batch the
    // result is the statement's alone, and committing is left to the caller.
    return ok && (!tx || tx->commit());
}

bool TDMOperate::GetUsers(QList<TStoredUser> &users)
{
    // Builds one TStoredUser per row. Column names here differ in case from some card fields, for
    // example UserIp for UserIP.
    return readRows(m_conn, QStringLiteral("select * from Tb_UserInfo"), {}, users, [](const TRowSet &r, int i) {
        TStoredUser u;
        TUserCard &c = u.card;
        c.UserMac = r.text(i, QStringLiteral("UserMac"));
        c.UserIP = r.text(i, QStringLiteral("UserIp"));
        c.UserName = r.text(i, QStringLiteral("UserName"));
        c.UserPCName = r.text(i, QStringLiteral("UserPcName"));
        c.UserGroup = r.text(i, QStringLiteral("UserGroup"));
        c.UserHead = r.text(i, QStringLiteral("UserHead"));
        c.UserInHead = r.text(i, QStringLiteral("UserInHead"));
        c.UserPhoto = r.text(i, QStringLiteral("UserPhoto"));
        c.UserSign = r.text(i, QStringLiteral("UserSign"));
        // Gender and the UserLike field are read as integers and narrowed to qint32.
        c.UserGender = qint32(r.integer(i, QStringLiteral("UserGender")));
        c.UserBirthday = r.dateTime(i, QStringLiteral("UserBirthday"));
        c.UserHomePhone = r.text(i, QStringLiteral("UserHomePhone"));
        c.UserOfficePhoto = r.text(i, QStringLiteral("UserOfficePhoto"));
        c.UserSim = r.text(i, QStringLiteral("UserSim"));
        c.UserFax = r.text(i, QStringLiteral("UserFax"));
        c.UserMail = r.text(i, QStringLiteral("UserMail"));
        c.UserLike = qint32(r.integer(i, QStringLiteral("UserLike")));
        u.isSelf = r.integer(i, QStringLiteral("UserIsSelf")) != 0;
        u.remark = r.text(i, QStringLiteral("UserRemark"));
        return u;
    });
}

// Upsert keyed on GroupID. Both the insert and the update set DelFlag to 0, so saving a group that
// was marked deleted brings it back.
bool TDMOperate::SaveGroup(const TGroupCard &g)
{
    TRowSet existing;
    if (!m_conn.query(QStringLiteral("select GroupID from Tb_GroupInfo where GroupID = ?"), {g.GroupID}, existing))
        return false;
    // GroupID is not in this list; it is appended below, where it serves as the last insert column
    // and as the update's where parameter.
    const QVariantList values{g.GroupName,     g.CreateDate.toText(), g.CreateComputer,    g.CreateName,
                              g.EditName,      g.EditComputer,        g.EditDate.toText(), g.GroupOwnPWD,
                              g.GroupAdminPWD, g.GroupNote,           g.GroupMemo};
    if (existing.isEmpty())
        return m_conn.exec(QStringLiteral("insert into Tb_GroupInfo (GroupName,CreateDate,CreateComputer,CreateName,"
                                          "EditName,EditComputer,EditDate,GroupOwnPWD,GroupAdminPWD,GroupNote,"
                                          "GroupMemo,GroupID,DelFlag) values(?,?,?,?,?,?,?,?,?,?,?,?,0)"),
                           values + QVariantList{g.GroupID});
    return m_conn.exec(QStringLiteral("update Tb_GroupInfo set GroupName = ?, CreateDate = ?, CreateComputer = ?, "
                                      "CreateName = ?, EditName = ?, EditComputer = ?, EditDate = ?, "
                                      "GroupOwnPWD = ?, GroupAdminPWD = ?, GroupNote = ?, GroupMemo = ?, "
                                      "DelFlag = 0 where GroupID = ?"),
                       values + QVariantList{g.GroupID});
}

// A soft delete: the row stays, and GetGroups returns it under selector 1 with dropped set.
bool TDMOperate::MarkGroupDeleted(const QString &groupId)
{
    return m_conn.exec(QStringLiteral("update Tb_GroupInfo set DelFlag = 1 where GroupID = ?"), {groupId});
}

bool TDMOperate::SaveGroupCreator(const QString &groupId, const QString &mac)
{
    // Stored in Tb_SysInfo with the group ID as SetName, so each group has at most one creator
    // row. GetGroups reads it back through its join.
    return setSingleSetting(kGroupCreatorType, groupId, mac);
}

bool TDMOperate::GetGroups(int selector, QList<TStoredGroup> &groups)
{
    // Cleared before the selector is checked, so an unknown selector returns false with an empty
    // list.
    groups.clear();
    QString sql;
    // Selector 0 gives groups not marked deleted, 1 gives the deleted ones, 2 gives all, and any
    // other value fails.
    switch (selector) {
    case 0:
        sql = QStringLiteral(" where g.DelFlag = 0");
        break;
    case 1:
        sql = QStringLiteral(" where g.DelFlag = 1");
        break;
    case 2:
        break;
    default:
        return false;
    }
    // The left join keeps groups that have no creator row. The only placeholder is the SetType in
    // the on clause, which is why the where clause is appended after it and needs no binds of its
    // own.
    sql = QStringLiteral("select g.*, s.SetValue as CreatorKey from Tb_GroupInfo g left join Tb_SysInfo s "
                         "on s.SetType = ? and s.SetName = g.GroupID") +
          sql;
    return readRows(m_conn, sql, {kGroupCreatorType}, groups, [](const TRowSet &r, int i) {
        TStoredGroup s;
        TGroupCard &g = s.card;
        g.GroupID = r.text(i, QStringLiteral("GroupID"));
        g.GroupName = r.text(i, QStringLiteral("GroupName"));
        g.CreateDate = r.dateTime(i, QStringLiteral("CreateDate"));
        g.CreateComputer = r.text(i, QStringLiteral("CreateComputer"));
        g.CreateName = r.text(i, QStringLiteral("CreateName"));
        g.EditName = r.text(i, QStringLiteral("EditName"));
        g.EditComputer = r.text(i, QStringLiteral("EditComputer"));
        g.EditDate = r.dateTime(i, QStringLiteral("EditDate"));
        g.GroupOwnPWD = r.text(i, QStringLiteral("GroupOwnPWD"));
        g.GroupAdminPWD = r.text(i, QStringLiteral("GroupAdminPWD"));
        g.GroupNote = r.text(i, QStringLiteral("GroupNote"));
        g.GroupMemo = r.text(i, QStringLiteral("GroupMemo"));
        s.dropped = r.integer(i, QStringLiteral("DelFlag")) != 0;
        s.creatorKey = r.text(i, QStringLiteral("CreatorKey"));
        return s;
    });
}

} // namespace qor
