// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_fixture.h"

#include "common/datafolders.h"
#include "store/searchindex.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace qor;

namespace {

// Reads the whole file and returns its SHA-256 digest, so a test can prove that a failed upgrade
// left the file byte for byte as it was.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened hashes to an empty array, so it compares unequal to any digest
    // taken while the file existed.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Reads one Tb_SysInfo value by its SetType and SetName pair. EXPECT_TRUE records a failed query
// but lets the test go on.
QString setting(SqlConnection &c, const char *type, const char *name)
{
    QVariant v;
    EXPECT_TRUE(c.scalar(QStringLiteral("select SetValue from Tb_SysInfo where SetType=? and SetName=?"),
                         {QLatin1String(type), QLatin1String(name)}, v));
    return v.isNull() ? QStringLiteral("<none>") : v.toString();
}

// A template file standing at the given version.
void makeAt(const QString &path, int version)
{
    // Creates the template file and then forces its stored version, so a later upgrade starts from
    // exactly that version. An ASSERT inside this void helper returns only from the helper; the
    // calling test keeps running.
    ASSERT_TRUE(CreateDatabaseFile(path, databasePassword()));
    TDMOperate dm;
    ASSERT_TRUE(dm.OpenDatabase(path, databasePassword()));
    ASSERT_TRUE(dm.SetDbVersion(version));
}

} // namespace

// Runs the upgrade on a data folder with no database yet. The template must be written and every
// step must run up to version 207.
TEST(DbUpdate, FirstStartWritesTheTemplateAndRunsEveryStep)
{
    test::TempDataRoot root;
    ASSERT_TRUE(PrepareDataFolder());
    TDMOperate dm;
    TDbUpdate up(dm);
    ASSERT_TRUE(up.UpgradeDatabase(paths::databaseFile()));
    // UpgradeDatabase closes the store when it finishes, so the caller must open it again before
    // using it.
    EXPECT_FALSE(dm.isOpen());
    ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
    SqlConnection &c = dm.connection();
    EXPECT_EQ(setting(c, "S_DB", "DB_Version"), QStringLiteral("207"));
    EXPECT_EQ(setting(c, "S_System", "S_AutoRun"), QStringLiteral("-1"));
    EXPECT_EQ(setting(c, "S_System", "S_IsShake"), QStringLiteral("-1"));
    EXPECT_EQ(setting(c, "S_System", "S_MsgHotKey"), QStringLiteral("24666"));
    EXPECT_EQ(setting(c, "S_PhoneServer", "P_Ip"), QStringLiteral("192.168.1.225"));
    EXPECT_EQ(setting(c, "S_PhoneServerDB", "Pd_DBName"), QStringLiteral("cxdesk6"));
    EXPECT_EQ(setting(c, "S_VOIPServer", "V_ServerPort"), QStringLiteral("6111"));
    // No upgrade step writes font settings, so this row stays absent.
    EXPECT_EQ(setting(c, "S_Font", "F_Name"), QStringLiteral("<none>")); // fonts untouched

    // The widened columns: a 200-character signature, a long setting.
    TUserCard u;
    u.UserMac = QStringLiteral("M");
    u.UserName = QStringLiteral("n");
    u.UserHead = QStringLiteral("1");
    // 200 characters are accepted only because step 207 widened the column; the next test shows 41
    // characters failing before that step.
    u.UserSign = QString(200, QLatin1Char('s'));
    EXPECT_TRUE(dm.SaveUser(u, {}, false));
    EXPECT_TRUE(dm.SaveWindowLayout(QString(500, QLatin1Char(','))));
}

// Each case stores a raw version text and checks which steps then run. Step 203 shows itself by
// rewriting S_AutoRun, and step 207 by allowing a 41-character signature.
TEST(DbUpdate, StepsRunOnlyAboveTheStoredVersion)
{
    struct Case {
        const char *stored;
        bool rewritesAutoRun; // step 203 ran
        bool widensSign;      // step 207 ran
    };
    // "300" is above every step, so nothing runs and the upgrade still succeeds. The non-numeric
    // "abc" makes both checked steps run.
    const Case cases[] = {{"204", false, true}, {"207", false, false}, {"300", false, false}, {"abc", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        test::TempDataRoot root;
        const QString path = root.file(QStringLiteral("db.qor"));
        // The version is written as text with plain SQL below, because SetDbVersion takes an int
        // and could not store "abc".
        makeAt(path, 0);
        {
            TDMOperate dm;
            ASSERT_TRUE(dm.OpenDatabase(path, databasePassword()));
            ASSERT_TRUE(
                dm.connection().exec(QStringLiteral("update Tb_SysInfo set SetValue=? where SetName='DB_Version'"),
                                     {QLatin1String(c.stored)}));
            // Saving S_AutoRun as false after the version is set lets the test see whether step
            // 203 rewrote it to "-1" on this upgrade.
            TQorSysInfo mine; // the user's own choice, made after step 203 once ran
            mine.S_AutoRun = false;
            ASSERT_TRUE(dm.SaveSystemSettings(mine));
        }
        TDMOperate dm;
        // UpgradeDatabase leaves the store closed, so it is opened again to read the results.
        ASSERT_TRUE(TDbUpdate(dm).UpgradeDatabase(path));
        ASSERT_TRUE(dm.OpenDatabase(path, databasePassword()));
        EXPECT_EQ(setting(dm.connection(), "S_System", "S_AutoRun"),
                  c.rewritesAutoRun ? QStringLiteral("-1") : QStringLiteral("0"));
        TUserCard u;
        u.UserMac = QStringLiteral("M");
        u.UserName = QStringLiteral("n");
        u.UserHead = QStringLiteral("1");
        u.UserSign = QString(41, QLatin1Char('s'));
        // The 41-character signature is rejected unless step 207 widened the column, so SaveUser's
        // result equals widensSign.
        EXPECT_EQ(dm.SaveUser(u, {}, false), c.widensSign);
    }
}

// Starts at version 205, so steps 206 and 207 are pending. A trigger that aborts any Tb_SysInfo
// update writing '207' makes only step 207 fail.
TEST(DbUpdate, AFailedStepStopsAndTheNextStartResumesThere)
{
    test::TempDataRoot root;
    const QString path = root.file(QStringLiteral("db.qor"));
    makeAt(path, 205);
    {
        TDMOperate dm;
        ASSERT_TRUE(dm.OpenDatabase(path, databasePassword()));
        // Make step 207's version write fail.
        ASSERT_TRUE(dm.connection().exec(
            QStringLiteral("create trigger block207 before update on Tb_SysInfo when new.SetValue = '207' "
                           "begin select raise(abort, 'blocked'); end")));
    }
    TUserCard u;
    u.UserMac = QStringLiteral("M");
    u.UserName = QStringLiteral("n");
    u.UserHead = QStringLiteral("1");
    u.UserSign = QString(41, QLatin1Char('s'));

    TDMOperate dm;
    TDbUpdate up(dm);
    // The same TDbUpdate object is reused for the second run below, after failedStep has been
    // read.
    EXPECT_FALSE(up.UpgradeDatabase(path));
    EXPECT_EQ(up.failedStep(), 207);
    ASSERT_TRUE(dm.OpenDatabase(path, databasePassword()));
    int version = 0;
    ASSERT_TRUE(dm.GetDbVersion(version));
    // Step 206 stays committed while step 207 rolled back as a whole, so each step is kept in its
    // own transaction.
    EXPECT_EQ(version, 206);
    // The column widening belongs to step 207, so the 41-character signature is still rejected
    // after the rollback.
    EXPECT_FALSE(dm.SaveUser(u, {}, false)); // the rebuild was rolled back with the step
    ASSERT_TRUE(dm.connection().exec(QStringLiteral("drop trigger block207")));
    TQorSysInfo mine;
    ASSERT_TRUE(dm.LoadSettings(mine));
    // If the second run repeated step 206, it could overwrite this value. Finding the value intact
    // at the end shows the resume starts at step 207.
    mine.V_CtiIp = QStringLiteral("10.1.1.1"); // a user choice that step 206 must not touch again
    ASSERT_TRUE(dm.SaveSystemSettings(mine));
    // Closed before the second upgrade, which opens the file itself.
    dm.CloseDatabase();

    EXPECT_TRUE(up.UpgradeDatabase(path));
    ASSERT_TRUE(dm.OpenDatabase(path, databasePassword()));
    ASSERT_TRUE(dm.GetDbVersion(version));
    EXPECT_EQ(version, 207);
    EXPECT_EQ(setting(dm.connection(), "S_VOIPServer", "V_CtiIp"), QStringLiteral("10.1.1.1"));
    EXPECT_TRUE(dm.SaveUser(u, {}, false));
}

// A wrong password and a damaged file must both make the upgrade fail. A failed open must not
// write the file, and the store must be left closed.
TEST(DbUpdate, WrongPasswordOrDamagedFileFailsAndLeavesTheFile)
{
    test::TempDataRoot root;
    const QString path = root.file(QStringLiteral("db.qor"));
    makeAt(path, 204);
    const QByteArray before = fileHash(path);
    TDMOperate dm;
    TDbUpdate wrong(dm, QStringLiteral("not-the-password"));
    EXPECT_FALSE(wrong.UpgradeDatabase(path));
    EXPECT_EQ(fileHash(path), before);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    // Zeroes everything from byte 4096 to the end and keeps the header page, so the file still
    // looks like a database but its content is gone.
    f.seek(4096); // every page but the first
    f.write(QByteArray(size - 4096, '\x00'));
    f.close();
    EXPECT_FALSE(TDbUpdate(dm).UpgradeDatabase(path));
    EXPECT_FALSE(dm.isOpen());
}

// databasePassword reads Password from the [Database] section of Qor.INI in the data root. It
// falls back to the built-in value when the file or the value is missing.
TEST(DbUpdate, PasswordComesFromTheIniFile)
{
    test::TempDataRoot root;
    EXPECT_EQ(databasePassword(), QStringLiteral("qvm7315"));
    QFile ini(root.file(QStringLiteral("Qor.INI")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Database]\nPassword=s3cret\n");
    ini.close();
    EXPECT_EQ(databasePassword(), QStringLiteral("s3cret"));
    // Truncate rewrites the INI with an empty password, which must fall back to the built-in value
    // and not to an empty key.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[Database]\nPassword=\n");
    ini.close();
    EXPECT_EQ(databasePassword(), QStringLiteral("qvm7315")); // never a plain store
}

// The data-folder file sits at version 150 and the old-location file at 206. A second
// PrepareDataFolder must move the old file over the new one byte for byte and then remove it.
TEST(DbUpdate, OldLocationFileReplacesTheDataFolderFile)
{
    test::TempDataRoot root;
    ASSERT_TRUE(PrepareDataFolder());
    makeAt(paths::databaseFile(), 150);
    ASSERT_TRUE(QDir().mkpath(root.file(QStringLiteral("Data"))));
    makeAt(paths::oldDatabaseFile(), 206);
    const QByteArray old = fileHash(paths::oldDatabaseFile());
    ASSERT_TRUE(PrepareDataFolder());
    EXPECT_FALSE(QFile::exists(paths::oldDatabaseFile()));
    EXPECT_EQ(fileHash(paths::databaseFile()), old);
    TDMOperate dm;
    ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
    int version = 0;
    ASSERT_TRUE(dm.GetDbVersion(version));
    EXPECT_EQ(version, 206);
}

// keyDerivations counts key derivations for the whole process. A difference of exactly 1 shows
// that opening, upgrading from 204 to 207 and the later reads all share one connection.
TEST(DbUpdate, RunOpenUpgradesOnTheOneConnectionItLeavesOpen)
{
    test::TempDataRoot root;
    const QString path = root.file(QStringLiteral("db.qor"));
    makeAt(path, 204);
    TDMOperate dm;
    const int keysBefore = SqlConnection::keyDerivations();
    EXPECT_EQ(TDbUpdate(dm).OpenForRun(path), TDbUpdate::RunOpen::Ready);
    EXPECT_EQ(SqlConnection::keyDerivations() - keysBefore, 1);
    ASSERT_TRUE(dm.isOpen());
    int version = 0;
    ASSERT_TRUE(dm.GetDbVersion(version));
    EXPECT_EQ(version, 207);
    TUserCard u;
    u.UserMac = QStringLiteral("M");
    u.UserName = QStringLiteral("n");
    u.UserHead = QStringLiteral("1");
    u.UserSign = QString(200, QLatin1Char('s')); // step 207 widened the column
    EXPECT_TRUE(dm.SaveUser(u, {}, false));
}

// Both passes must end Ready, with one key derivation, no leftover ".new" file, step 203's setting
// in place and a complete search index after the first message.
TEST(DbUpdate, RunOpenOfAMissingOrEmptyFileCreatesItOnItsConnection)
{
    test::TempDataRoot root;
    ASSERT_TRUE(PrepareDataFolder());
    // Missing, or left empty by a first start cut short.
    for (const bool emptyFile : {false, true}) {
        SCOPED_TRACE(emptyFile);
        // The -wal and -shm side files are removed as well, so each pass starts without journal
        // state left by the previous pass.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(paths::databaseFile() + QLatin1String(suffix));
        if (emptyFile) {
            // A zero-length file stands for a first start that was cut short before the template
            // was written.
            ASSERT_TRUE(test::writeFile(paths::databaseFile(), {}));
        }
        TDMOperate dm;
        const int keysBefore = SqlConnection::keyDerivations();
        ASSERT_EQ(TDbUpdate(dm).OpenForRun(paths::databaseFile()), TDbUpdate::RunOpen::Ready);
        EXPECT_EQ(SqlConnection::keyDerivations() - keysBefore, 1); // created on the run's connection
        ASSERT_TRUE(dm.isOpen());
        EXPECT_FALSE(QFile::exists(paths::databaseFile() + QStringLiteral(".new")));
        TQorSysInfo info;
        ASSERT_TRUE(dm.LoadSettings(info));
        EXPECT_TRUE(info.S_AutoRun); // step 203 ran
        EXPECT_TRUE(dm.AddUserMessage(QStringLiteral("a"), QStringLiteral("ip"), QStringLiteral("b"),
                                      QStringLiteral("M"), QStringLiteral("$20"), TFontBlock(), TDateTime(45000), 0, 1,
                                      1));
        bool indexed = false;
        ASSERT_TRUE(searchIndexComplete(dm.connection(), false, indexed));
        EXPECT_TRUE(indexed);
    }
}

TEST(DbUpdate, RunOpenCompactsAMostlyFreeFileOnItsConnection)
{
    test::TempDataRoot root;
    const QString path = root.file(QStringLiteral("db.qor"));
    // At the current version no upgrade step runs, so any shrinking comes from compaction alone.
    makeAt(path, kCurrentDbVersion);
    {
        TDMOperate dm;
        ASSERT_TRUE(dm.OpenDatabase(path, databasePassword()));
        // The filter keeps the row with ID 1, which is the single history row counted at the end.
        bloatThenFree(dm, QStringLiteral(" where ID > 1"));
    }
    const qint64 before = QFileInfo(path).size();
    TDMOperate dm;
    const int keysBefore = SqlConnection::keyDerivations();
    ASSERT_EQ(TDbUpdate(dm).OpenForRun(path), TDbUpdate::RunOpen::Ready);
    EXPECT_EQ(SqlConnection::keyDerivations() - keysBefore, 1);
    // The rewritten file must end up below a quarter of its bloated size.
    EXPECT_LT(QFileInfo(path).size(), before / 4);
    int count = 0;
    ASSERT_TRUE(dm.CountUserHistory(THistoryFilter(), count));
    EXPECT_EQ(count, 1); // the kept row survived the rewrite
}

TEST(DbUpdate, RunOpenReportsWhereItStoppedAndClosesTheStore)
{
    test::TempDataRoot root;
    const QString path = root.file(QStringLiteral("db.qor"));
    makeAt(path, 205); // step 205 would rebuild Tb_SysInfo without the trigger below
    const QByteArray before = fileHash(path);
    TDMOperate dm;
    // A wrong password gives OpenFailed, leaves the store closed and leaves the file's bytes
    // unchanged.
    EXPECT_EQ(TDbUpdate(dm, QStringLiteral("not-the-password")).OpenForRun(path), TDbUpdate::RunOpen::OpenFailed);
    EXPECT_FALSE(dm.isOpen());
    EXPECT_EQ(fileHash(path), before);

    {
        TDMOperate writer;
        ASSERT_TRUE(writer.OpenDatabase(path, databasePassword()));
        ASSERT_TRUE(writer.connection().exec(
            QStringLiteral("create trigger block207 before update on Tb_SysInfo when new.SetValue = '207' "
                           "begin select raise(abort, 'blocked'); end")));
    }
    TDbUpdate up(dm);
    // The trigger blocks step 207, so OpenForRun reports UpgradeFailed, records step 207 and
    // closes the store.
    EXPECT_EQ(up.OpenForRun(path), TDbUpdate::RunOpen::UpgradeFailed);
    EXPECT_EQ(up.failedStep(), 207);
    EXPECT_FALSE(dm.isOpen());

    // The parent folder does not exist, so the file cannot be created and CreateFailed is
    // returned.
    const QString blocked = root.file(QStringLiteral("no-such-folder/db.qor"));
    EXPECT_EQ(TDbUpdate(dm).OpenForRun(blocked), TDbUpdate::RunOpen::CreateFailed);
}
