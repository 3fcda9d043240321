// SPDX-License-Identifier: GPL-3.0-or-later
// Tb_FileShareInfo: the local shared-file catalogue.
#include "store/dmoperate_p.h"

namespace qor {

// ID is a Double column holding whole numbers: bound as one.
bool TDMOperate::AddSharedEntry(const QString &category, const QString &sizeText, const QString &path, int &id)
{
    // NextKey returns 0 when it cannot produce a key, so any value of 0 or below stops the insert.
    // Otherwise the key is the column's maximum plus one; with a largest ID of 4, the new row gets
    // 5.
    const int next = NextKey(QStringLiteral("Tb_FileShareInfo"), QStringLiteral("ID"));
    if (next <= 0 ||
        !m_conn.exec(QStringLiteral("insert into Tb_FileShareInfo(ID,AppType,FileSize,FileName) values (?,?,?,?)"),
                     {double(next), category, sizeText, path}))
        return false;
    // id is written only after the insert succeeds; on failure the caller's value is left
    // untouched.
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

bool TDMOperate::GetSharedEntries(QList<TStoredSharedEntry> &rows)
{
    return detail::readRows(
        m_conn, QStringLiteral("select * from Tb_FileShareInfo"), {}, rows, [](const TRowSet &r, int i) {
            // The Double ID is read as a number and truncated to int, matching the whole numbers
            // that AddSharedEntry binds.
            return TStoredSharedEntry{int(r.number(i, QStringLiteral("ID"))), r.text(i, QStringLiteral("AppType")),
                                      r.text(i, QStringLiteral("FileSize")), r.text(i, QStringLiteral("FileName"))};
        });
}

} // namespace qor
