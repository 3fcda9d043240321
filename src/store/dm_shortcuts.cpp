// SPDX-License-Identifier: GPL-3.0-or-later
// Tb_DesktopInfo: the shortcuts of the desktop panel.
#include "store/dmoperate_p.h"

namespace qor {

bool TDMOperate::AddShortcut(const QString &path, const QString &caption, int &id)
{
    // Same key scheme as the shared catalogue: the maximum ID plus one, with 0 from NextKey
    // meaning failure. Here the ID is bound as an int, not a double.
    const int next = NextKey(QStringLiteral("Tb_DesktopInfo"), QStringLiteral("ID"));
    if (next <= 0 || !m_conn.exec(QStringLiteral("insert into Tb_DesktopInfo(ID,FilePath,ShortcutName) values (?,?,?)"),
                                  {next, path, caption}))
        return false;
    // Set only once the row is in, so a failed add leaves id unchanged.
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

bool TDMOperate::GetShortcuts(QList<TStoredShortcut> &rows)
{
    return detail::readRows(
        m_conn, QStringLiteral("select * from Tb_DesktopInfo"), {}, rows, [](const TRowSet &r, int i) {
            // The ID is read through integer(), the counterpart of the int binding in AddShortcut.
            return TStoredShortcut{int(r.integer(i, QStringLiteral("ID"))), r.text(i, QStringLiteral("FilePath")),
                                   r.text(i, QStringLiteral("ShortcutName"))};
        });
}

} // namespace qor
