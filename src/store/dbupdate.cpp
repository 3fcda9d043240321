// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/dbupdate.h"

#include "common/datafolders.h"
#include "store/dmoperate.h"
#include "store/schema.h"
#include "store/searchindex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace qor {

namespace {

// Defaults of the INI settings of the store.
constexpr const char *kPasswordKey = "Database/Password";
constexpr const char *kDefaultPassword = "qvm7315";

void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

QString databasePassword()
{
    QSettings ini(paths::iniFile(), QSettings::IniFormat);
    const QString set = ini.value(QLatin1String(kPasswordKey)).toString();
    // An empty value would open a plain, unencrypted store: never from the INI.
    return set.isEmpty() ? QLatin1String(kDefaultPassword) : set;
}

bool PrepareDataFolder()
{
    QDir().mkpath(paths::dataFolder());
    const QString old = paths::oldDatabaseFile();
    if (QFileInfo(old).isFile()) {
        const QString target = paths::databaseFile();
        const QString staging = target + QStringLiteral(".moving");
        QFile::remove(staging);
        // Copy beside the target first, so a failed copy leaves both files
        // where they were.
        if (QFile::copy(old, staging)) {
            removeDatabaseFiles(target);
            if (QFile::rename(staging, target))
                QFile::remove(old);
            else
                QFile::remove(staging);
        }
    }
    return true;
}

namespace {

// Writes the template's tables into a store that has none, in one transaction:
// a file cut short before it committed is still empty and is filled next time.
bool fillEmptyStore(SqlConnection &c)
{
    QVariant n;
    if (!c.scalar(QStringLiteral("select count(*) from sqlite_master"), {}, n))
        return false;
    if (n.toInt() > 0)
        return true;
    Transaction tx(c);
    // Checked again under the write lock: another process may have filled it.
    if (!tx.isActive() || !c.scalar(QStringLiteral("select count(*) from sqlite_master"), {}, n))
        return false;
    if (n.toInt() > 0)
        return true;
    bool ok = true;
    for (const TableDef &t : templateTables()) {
        ok = ok && c.exec(createTableSql(t));
        for (const QString &ix : createIndexSql(t))
            ok = ok && c.exec(ix);
    }
    return ok && ensureSearchIndex(c) && tx.commit();
}

} // namespace

bool CreateDatabaseFile(const QString &path, const QString &password)
{
    const QString staging = path + QStringLiteral(".new");
    removeDatabaseFiles(staging);
    bool ok;
    {
        SqlConnection c;
        ok = c.open(staging, password, /*create=*/true) && fillEmptyStore(c);
        // Fold the log into the file so the one file is the whole store.
        ok = ok && c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    if (ok && QFile::exists(path))
        ok = false; // never replace a file that appeared meanwhile
    ok = ok && QFile::rename(staging, path);
    removeDatabaseFiles(staging);
    return ok;
}

TDbUpdate::TDbUpdate(TDMOperate &dm, QString password) : m_dm(dm), m_password(std::move(password)) {}

bool TDbUpdate::UpgradeDatabase(const QString &path)
{
    const bool ok = openAndUpgrade(path) == RunOpen::Ready;
    m_dm.CloseDatabase();
    return ok;
}

TDbUpdate::RunOpen TDbUpdate::OpenForRun(const QString &path)
{
    const RunOpen r = openAndUpgrade(path);
    if (r != RunOpen::Ready) {
        m_dm.CloseDatabase();
        return r;
    }
    m_dm.CompactOpenDatabase();
    return r;
}

TDbUpdate::RunOpen TDbUpdate::openAndUpgrade(const QString &path)
{
    m_failedStep = 0;
    // A missing file is made on this connection, since a second one would derive
    // the key again: the engine takes an empty file for a new store (made
    // exclusively, so a file that appears meanwhile is never replaced).
    const bool missing = !QFileInfo::exists(path);
    if (missing && !QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFileInfo::exists(path))
        return RunOpen::CreateFailed;
    if (!m_dm.OpenDatabase(path, m_password))
        return missing ? RunOpen::CreateFailed : RunOpen::OpenFailed;
    if (!fillEmptyStore(m_dm.connection()))
        return missing ? RunOpen::CreateFailed : RunOpen::OpenFailed;
    int version = 0;
    if (!m_dm.GetDbVersion(version))
        return RunOpen::OpenFailed;
    for (int step : {202, 203, 204, 205, 206, 207}) {
        if (version >= step)
            continue;
        if (!runStep(step)) {
            m_failedStep = step;
            return RunOpen::UpgradeFailed;
        }
        version = step;
    }
    // Files from before the content index get its tables here; their older
    // rows are indexed in the background.
    if (version < kCurrentDbVersion || !ensureSearchIndex(m_dm.connection()))
        return RunOpen::UpgradeFailed;
    return RunOpen::Ready;
}

bool TDbUpdate::runStep(int step)
{
    switch (step) {
    case 202:
        return step202();
    case 203:
    case 204:
    case 206:
        return settingsStep(step);
    case 205:
        return rebuildStep(205, QStringLiteral("Tb_SysInfo"), QStringLiteral("SetValue"), 0);
    case 207:
        return rebuildStep(207, QStringLiteral("Tb_UserInfo"), QStringLiteral("UserSign"), 200);
    default:
        return false;
    }
}

bool TDbUpdate::step202()
{
    Transaction tx(m_dm.connection());
    return tx.isActive() && m_dm.SetDbVersion(202) && tx.commit();
}

bool TDbUpdate::settingsStep(int step)
{
    TQorSysInfo info;
    if (!m_dm.LoadSettings(info))
        return false;
    // Site values of the telephony servers of the first installations.
    const QString serverIp = QStringLiteral("192.168.1.225");
    switch (step) {
    case 203:
        info.S_AutoRun = true;
        info.S_PopMsg = false;
        info.S_IsOnTop = false;
        info.S_MsgHotKey = 24666; // Ctrl+Shift+Z
        info.S_LoginOutMsg = false;
        info.S_IsShake = true;
        info.P_Ip = serverIp;
        info.P_Port = 6111;
        info.Pd_Ip = serverIp;
        info.Pd_DBName = QStringLiteral("cxdesk6");
        info.Pd_UName = QStringLiteral("sa");
        info.Pd_UPwd = QStringLiteral("80461");
        break;
    case 204:
        info.P_Ip = serverIp;
        info.Pd_Ip = serverIp;
        break;
    case 206:
        info.S_IsCloseMin = false;
        info.S_IsMinRun = false;
        info.V_CtiIp = QStringLiteral("192.168.1.236");
        info.V_ServerIp = QStringLiteral("192.168.1.236");
        info.V_ServerPort = 6111;
        break;
    }
    return m_dm.SaveSystemSettings(info) && m_dm.SetDbVersion(step);
}

// Widens one column by rebuilding its table in one transaction (SQLite cannot
// alter a column's rules in place). newSize 0 makes the column long text.
bool TDbUpdate::rebuildStep(int step, const QString &table, const QString &column, int newSize)
{
    const TableDef *base = templateTable(table);
    if (!base)
        return false;
    TableDef widened = *base;
    for (ColumnDef &c : widened.columns) {
        if (c.name == column) {
            c.type = newSize > 0 ? ColType::Text : ColType::Memo;
            c.size = newSize;
        }
    }
    SqlConnection &c = m_dm.connection();
    Transaction tx(c);
    const QString temp = table + QStringLiteral("_upgrade");
    QStringList cols;
    for (const ColumnDef &col : widened.columns)
        cols << QLatin1Char('"') + col.name + QLatin1Char('"');
    const QString colList = cols.join(QLatin1Char(','));
    bool ok = tx.isActive() && c.exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(temp)) &&
              c.exec(createTableSql(widened, temp)) &&
              c.exec(QStringLiteral("INSERT INTO \"%1\"(%2) SELECT %2 FROM \"%3\"").arg(temp, colList, table)) &&
              c.exec(QStringLiteral("DROP TABLE \"%1\"").arg(table)) &&
              c.exec(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(temp, table));
    for (const QString &ix : createIndexSql(widened))
        ok = ok && c.exec(ix);
    ok = ok && c.exec(QStringLiteral("update Tb_SysInfo set SetValue = ? where SetType = ? and SetName = ?"),
                      {QString::number(step), QStringLiteral("S_DB"), QStringLiteral("DB_Version")});
    return ok && tx.commit();
}

} // namespace qor
