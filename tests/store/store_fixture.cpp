// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_fixture.h"

#include "common/datafolders.h"

using namespace qor;

void StoreTest::SetUp()
{
    // A fresh temporary root comes first, so each test prepares, upgrades and opens its own
    // database file.
    root = std::make_unique<test::TempDataRoot>();
    ASSERT_TRUE(PrepareDataFolder());
    TDbUpdate up(dm);
    // The upgrade creates or brings the file at dbPath up to date before it is opened with the
    // store password.
    ASSERT_TRUE(up.UpgradeDatabase(dbPath()));
    ASSERT_TRUE(dm.OpenDatabase(dbPath(), databasePassword()));
}

void StoreTest::TearDown()
{
    // The connection is closed before the temporary root is released, so no open handle remains on
    // its files.
    dm.CloseDatabase();
    root.reset();
}

QString StoreTest::dbPath() const
{
    return paths::databaseFile();
}

// The IP, head, PC name, group and birthday are filled with fixed values, so tests set only the
// MAC and name.
TUserCard StoreTest::card(const QString &mac, const QString &name)
{
    TUserCard c;
    c.UserMac = mac;
    c.UserName = name;
    c.UserIP = QStringLiteral("10.0.0.2");
    c.UserHead = QStringLiteral("1");
    c.UserPCName = QStringLiteral("PC-") + name;
    c.UserGroup = QStringLiteral("研发部");
    c.UserBirthday = TDateTime(30000);
    return c;
}

TGroupCard StoreTest::group(const QString &id, const QString &name)
{
    TGroupCard g;
    g.GroupID = id;
    g.GroupName = name;
    g.CreateDate = TDateTime(45000);
    g.EditDate = TDateTime(45001);
    g.CreateName = QStringLiteral("owner");
    return g;
}

int StoreTest::rowCount(const QString &table)
{
    QVariant v;
    // The table name is placed into the SQL in double quotes. A failed query leaves v null, which
    // counts as 0.
    EXPECT_TRUE(dm.connection().scalar(QStringLiteral("select count(*) from \"%1\"").arg(table), {}, v));
    return v.toInt();
}

void bloatThenFree(qor::TDMOperate &dm, const QString &where)
{
    using namespace qor;
    // 3000 rows of 2000 characters, written in one transaction, inflate the file before the
    // deletion.
    const QString big(2000, QLatin1Char('x'));
    {
        Transaction tx(dm.connection());
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE(dm.AddUserMessage(QStringLiteral("a"), QStringLiteral("ip"), QStringLiteral("b"),
                                          QStringLiteral("M"), big, TFontBlock(), TDateTime(45000), 0, 1, 1));
        ASSERT_TRUE(tx.commit());
    }
    // The condition text is appended as given. An empty string deletes every one-to-one row.
    ASSERT_TRUE(dm.connection().exec(QStringLiteral("delete from Tb_Talk_User") + where));
    // A TRUNCATE checkpoint copies the write-ahead log back into the database file and empties the
    // log. Afterwards the file size alone reflects the freed pages.
    ASSERT_TRUE(dm.connection().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
}
