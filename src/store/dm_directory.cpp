// SPDX-License-Identifier: GPL-3.0-or-later
// Tb_AgentInfo and Tb_LinkManInfo: the telephone extensions and the phone book.
#include "store/dmoperate_p.h"

namespace qor {

// ---- telephone extensions ----------------------------------------------------

bool TDMOperate::SaveAgent(const QString &extension, const QString &employee, const QString &workState, int flag,
                           const QString &department)
{
    // Saves the extension as an upsert: it looks the extension up first, and if that lookup fails
    // it returns false without writing anything.
    TRowSet existing;
    if (!m_conn.query(QStringLiteral("select Agent from Tb_AgentInfo where Agent = ?"), {extension}, existing))
        return false;
    // One bind list serves both statements because each takes Employee, WorkState, Flag and
    // Department in the same order and Agent last: the insert lists Agent as its last column, and
    // the update binds it in the where clause.
    const QVariantList values{employee, workState, flag, department, extension};
    // No row for the extension means insert. Otherwise the update rewrites every row whose Agent
    // matches.
    if (existing.isEmpty())
        return m_conn.exec(
            QStringLiteral("insert into Tb_AgentInfo (Employee,WorkState,Flag,Department,Agent) values(?,?,?,?,?)"),
            values);
    return m_conn.exec(QStringLiteral("update Tb_AgentInfo set Employee = ?, WorkState = ?, Flag = ?, "
                                      "Department = ? where Agent = ?"),
                       values);
}

// Removes every extension row with no filter, so a full list can be written again through
// SaveAgent.
bool TDMOperate::ClearAgents()
{
    return m_conn.exec(QStringLiteral("delete from Tb_AgentInfo"));
}

bool TDMOperate::GetAgents(QList<TStoredAgent> &rows)
{
    // Columns are read by name, so the column order of the select * result does not matter to the
    // mapping.
    return detail::readRows(
        m_conn, QStringLiteral("select * from Tb_AgentInfo"), {}, rows, [](const TRowSet &r, int i) {
            return TStoredAgent{r.text(i, QStringLiteral("Agent")), r.text(i, QStringLiteral("Employee")),
                                r.text(i, QStringLiteral("WorkState")), int(r.integer(i, QStringLiteral("Flag"))),
                                r.text(i, QStringLiteral("Department"))};
        });
}

// ---- phone book --------------------------------------------------------------

bool TDMOperate::InsertLinkman(const Linkman &m, int &empId)
{
    // A key not above 0 from NextKey counts as failure, and nothing is inserted.
    const int next = NextKey(QStringLiteral("Tb_LinkManInfo"), QStringLiteral("EmpID"));
    if (next <= 0 ||
        !m_conn.exec(QStringLiteral("insert into Tb_LinkManInfo(EmpID,EmpName,EmpSex,EmpBirth,GroupName,SmallGroup,"
                                    "EMail,EmpPhone,Remark,Flag) values (?,?,?,?,?,?,?,?,?,?)"),
                     {next, m.name, m.sex, m.birthday, m.group, m.subGroup, m.email, m.phones, m.remark, m.flag}))
        return false;
    // empId is written only after the insert succeeds, so on failure the caller's value is left as
    // it was.
    empId = next;
    return true;
}

bool TDMOperate::UpdateLinkman(int empId, const Linkman &m)
{
    // The binds follow the set list, with empId last for the where clause; the keys and EmpID
    // itself are left unchanged.
    return m_conn.exec(QStringLiteral("update Tb_LinkManInfo set EmpName = ?, EmpSex = ?, EmpBirth = ?, "
                                      "GroupName = ?, SmallGroup = ?, EMail = ?, EmpPhone = ?, Remark = ?, Flag = ? "
                                      "where EmpID = ?"),
                       {m.name, m.sex, m.birthday, m.group, m.subGroup, m.email, m.phones, m.remark, m.flag, empId});
}

bool TDMOperate::DeleteLinkman(int empId)
{
    return m_conn.exec(QStringLiteral("delete from Tb_LinkManInfo where EmpID = ?"), {empId});
}

bool TDMOperate::GetLinkmen(QList<TLinkman> &rows)
{
    return detail::readRows(m_conn, QStringLiteral("select * from Tb_LinkManInfo"), {}, rows,
                            [](const TRowSet &r, int i) {
                                TLinkman m;
                                m.empId = int(r.integer(i, QStringLiteral("EmpID")));
                                m.name = r.text(i, QStringLiteral("EmpName"));
                                m.sex = r.text(i, QStringLiteral("EmpSex"));
                                m.birthday = r.text(i, QStringLiteral("EmpBirth"));
                                m.group = r.text(i, QStringLiteral("GroupName"));
                                m.subGroup = r.text(i, QStringLiteral("SmallGroup"));
                                m.email = r.text(i, QStringLiteral("EMail"));
                                m.phones = r.text(i, QStringLiteral("EmpPhone"));
                                m.remark = r.text(i, QStringLiteral("Remark"));
                                m.flag = int(r.integer(i, QStringLiteral("Flag")));
                                return m;
                            });
}

// Removes every contact of the group in all of its subgroups; DeleteLinkmanSubgroup narrows this
// to one group and subgroup pair.
bool TDMOperate::DeleteLinkmanGroup(const QString &group)
{
    return m_conn.exec(QStringLiteral("delete from Tb_LinkManInfo where GroupName = ?"), {group});
}

bool TDMOperate::DeleteLinkmanSubgroup(const QString &group, const QString &subGroup)
{
    return m_conn.exec(QStringLiteral("delete from Tb_LinkManInfo where GroupName = ? and SmallGroup = ?"),
                       {group, subGroup});
}

} // namespace qor
