// SPDX-License-Identifier: GPL-3.0-or-later
// Tb_UpdateInfo: update packages seen or installed.
#include "store/dmoperate_p.h"

namespace qor {

bool TDMOperate::DeleteUpdate(const QString &version)
{
    return m_conn.exec(QStringLiteral("delete from Tb_UpdateInfo where Version = ?"), {version});
}

bool TDMOperate::GetUpdates(TDateTime before, QList<TStoredUpdate> &rows)
{
    // A value of zero or below means there is no cutoff, so every row is returned. Otherwise only
    // rows whose UpdateTime text sorts strictly before before.toText() are returned.
    const bool all = before.value <= 0;
    return detail::readRows(m_conn,
                            all ? QStringLiteral("select * from Tb_UpdateInfo")
                                : QStringLiteral("select * from Tb_UpdateInfo where UpdateTime < ?"),
                            all ? QVariantList() : QVariantList{before.toText()}, rows, [](const TRowSet &r, int i) {
                                return TStoredUpdate{r.text(i, QStringLiteral("Version")),
                                                     r.text(i, QStringLiteral("UpdateFileName")),
                                                     r.dateTime(i, QStringLiteral("UpdateTime")),
                                                     int(r.integer(i, QStringLiteral("IsUpdate"))),
                                                     int(r.integer(i, QStringLiteral("IsDelete")))};
                            });
}

// Upsert keyed on Version: a failed lookup returns false, no row means an insert, and an existing
// row is overwritten in every other column.
bool TDMOperate::SaveUpdate(const QString &version, const QString &fileName, TDateTime time, int isUpdate, int isDelete)
{
    TRowSet existing;
    if (!m_conn.query(QStringLiteral("select Version from Tb_UpdateInfo where Version = ?"), {version}, existing))
        return false;
    // Version is placed last so one list fits both statements: it is the last insert column and
    // also the where parameter of the update.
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
    // Changes only IsUpdate; the file name, time and delete flag stay as they are.
    return m_conn.exec(QStringLiteral("Update Tb_UpdateInfo set IsUpdate = ? where Version = ?"), {value, version});
}

} // namespace qor
