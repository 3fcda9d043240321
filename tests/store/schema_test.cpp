// SPDX-License-Identifier: GPL-3.0-or-later
// The engine itself enforces every column rule: a statement that breaks one
// fails as a whole and changes nothing.
#include "store_fixture.h"

#include "store/rowset.h"
#include "store/schema.h"

#include <QFile>
#include <QFileInfo>

using namespace qor;

namespace {
// The eight placeholders map to indexes 0 to 7: MAC, IP, name, PC name, head, birthday, like and
// is-self. The cases below refer to these indexes.
const QString kGoodUser = QStringLiteral(
    "insert into Tb_UserInfo (UserMac,UserIp,UserName,UserPcName,UserHead,UserBirthday,UserLike,UserIsSelf)"
    " values(?,?,?,?,?,?,?,?)");
QVariantList goodUser(const QString &mac)
{
    // A row that satisfies every column rule. Each case breaks exactly one value of a copy of it.
    return {mac,
            QStringLiteral("10.0.0.1"),
            QStringLiteral("张三"),
            QStringLiteral("pc"),
            QStringLiteral("1"),
            QStringLiteral("1990-01-02 00:00:00"),
            0,
            0};
}
} // namespace

TEST_F(StoreTest, EveryTableOfTheTemplateExistsAndStartsWithSettingsOnly)
{
    for (const TableDef &t : templateTables()) {
        TRowSet cols;
        ASSERT_TRUE(dm.connection().query(QStringLiteral("PRAGMA table_info(\"%1\")").arg(t.name), {}, cols));
        EXPECT_EQ(cols.size(), int(t.columns.size())) << t.name.toStdString();
        if (t.name != QLatin1String("Tb_SysInfo")) {
            EXPECT_EQ(rowCount(t.name), 0) << t.name.toStdString();
        }
    }
}

TEST_F(StoreTest, ColumnRulesRejectTheWholeStatement)
{
    // A first row A1 must exist for the duplicate-key case to collide. It is also the single row
    // every failing case must leave behind.
    ASSERT_TRUE(dm.connection().exec(kGoodUser, goodUser(QStringLiteral("A1"))));
    struct Case {
        const char *what;
        int index;
        QVariant value;
    };
    // Index 6 takes a 32-bit value: 1 << 31 is 2147483648, one above the largest signed 32-bit
    // integer.
    const Case cases[] = {
        {"empty required name", 2, QString()},
        {"null required name", 2, QVariant()},
        {"empty head", 4, QString()},
        {"name over 20 characters", 2, QString(21, QLatin1Char('x'))},
        {"date that is not a date", 5, QStringLiteral("yesterday")},
        {"long beyond 32 bits", 6, qint64(1) << 31},
        {"text in a long column", 6, QStringLiteral("x")},
        {"duplicate key", 0, QStringLiteral("a1")}, // keys compare without case
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Key B2 is otherwise unused, so the broken value is the only reason the insert can fail.
        QVariantList v = goodUser(QStringLiteral("B2"));
        v[c.index] = c.value;
        EXPECT_FALSE(dm.connection().exec(kGoodUser, v));
        EXPECT_EQ(rowCount(QStringLiteral("Tb_UserInfo")), 1);
    }
    // Twenty Chinese characters are twenty characters, not forty bytes.
    QVariantList v = goodUser(QStringLiteral("C3"));
    // Twenty copies of one CJK character meet the 20-character limit that 21 'x' characters broke.
    v[2] = QString(20, QChar(0x4E00));
    EXPECT_TRUE(dm.connection().exec(kGoodUser, v));

    // A multi-row statement with one bad row leaves no row behind.
    EXPECT_FALSE(
        dm.connection().exec(QStringLiteral("insert into Tb_AgentInfo (Agent,Employee,WorkState,Flag,Department)"
                                            " select '1','a','w',0,'d' union all select '2','b','w',NULL,'d'")));
    EXPECT_EQ(rowCount(QStringLiteral("Tb_AgentInfo")), 0);
}

TEST(StoreFile, EncryptedAndRefusesWrongPasswordOrDamage)
{
    test::TempDataRoot root;
    const QString path = root.file(QStringLiteral("db.qor"));
    ASSERT_TRUE(CreateDatabaseFile(path, QStringLiteral("secret")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An unencrypted SQLite file begins with its plain header text. That text must not appear
    // here.
    const QByteArray head = f.read(16);
    f.close();
    EXPECT_FALSE(head.startsWith("SQLite format 3")); // not readable without the key

    TDMOperate dm;
    EXPECT_FALSE(dm.OpenDatabase(path, QStringLiteral("wrong")));
    EXPECT_FALSE(dm.isOpen());
    EXPECT_TRUE(dm.OpenDatabase(path, QStringLiteral("secret")));
    dm.CloseDatabase();

    const QString junk = root.file(QStringLiteral("junk.qor"));
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    // 8192 bytes of one repeated filler byte, a file that is not a valid database under any
    // password.
    j.write(QByteArray(8192, '\x5A'));
    j.close();
    EXPECT_FALSE(dm.OpenDatabase(junk, QStringLiteral("secret")));
    EXPECT_FALSE(dm.OpenDatabase(root.file(QStringLiteral("missing.qor")), QStringLiteral("secret")));
    QList<TStoredUser> users;
    // After the failed opens the store is closed. Reads then report failure, and NextMessageId
    // returns 0.
    EXPECT_FALSE(dm.GetUsers(users)); // operations on a closed store fail quietly
    EXPECT_EQ(dm.NextMessageId(), 0);
}

TEST(StoreFile, CompactionShrinksAFileThatIsMostlyFree)
{
    test::TempDataRoot root;
    const QString path = root.file(QStringLiteral("db.qor"));
    const QString pw = QStringLiteral("pw");
    ASSERT_TRUE(CreateDatabaseFile(path, pw));
    TDMOperate dm;
    ASSERT_TRUE(dm.OpenDatabase(path, pw));
    // An empty condition deletes every one-to-one row, so most of the file becomes free pages.
    bloatThenFree(dm, QString());
    dm.CloseDatabase();
    const qint64 before = QFileInfo(path).size();
    EXPECT_TRUE(dm.CompactDatabaseFile(path, pw));
    // Compaction must cut the file below a quarter of its size after the mass delete.
    EXPECT_LT(QFileInfo(path).size(), before / 4);
    EXPECT_TRUE(dm.OpenDatabase(path, pw));
    EXPECT_FALSE(dm.CompactDatabaseFile(root.file(QStringLiteral("none.qor")), pw));
    // The compaction must fail for a file that does not exist and for a wrong password.
    EXPECT_FALSE(dm.CompactDatabaseFile(path, QStringLiteral("wrong")));
}
