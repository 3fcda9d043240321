// SPDX-License-Identifier: GPL-3.0-or-later
// Single rows of Tb_SysInfo, each read or written on its own; the whole
// settings record is in settings.cpp.
#include "store/dmoperate_p.h"

namespace qor {

// Inserts or updates the one row keyed by type and name: a failed lookup returns false before
// anything is written, no row means an insert, and otherwise the update rewrites SetValue of every
// row with that type and name. The value is always stored as its toString() text.
bool TDMOperate::setSingleSetting(const QString &type, const QString &name, const QVariant &value)
{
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
    if (!m_conn.scalar(QStringLiteral("select SetValue from Tb_SysInfo where SetType = ? and SetName = ?"),
                       {QStringLiteral("S_DB"), QStringLiteral("DB_Version")}, v))
        return false;
    bool ok = false;
    // Surrounding spaces are trimmed, so " 7 " reads as 7. Empty or non-numeric text gives version
    // 0, yet the call still returns true, because only a failed statement counts as failure.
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
    // Cleared first, so a failed read leaves text empty and never holds a stale value.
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

} // namespace qor
