#include "store/searchindex.h"

#include "store_fixture.h"

#include <QRandomGenerator>

using namespace qor;

namespace {

QString stored(const QByteArray &bytes)
{
    QString s;
    for (const char b : bytes)
        s += QStringLiteral("$%1").arg(uchar(b), 2, 16, QLatin1Char('0')).toUpper();
    return s;
}

// What the search statements find without the index: LIKE over both logs.
QList<int> scanned(TDMOperate &dm, const QString &text)
{
    TRowSet rows;
    const QString like = QLatin1Char('%') + text + QLatin1Char('%');
    EXPECT_TRUE(dm.connection().query(
        QStringLiteral("select ID from (select ID, SendMsg, IsRead, IsPicture from Tb_Talk_User union all "
                       "select ID, SendMsg, IsRead, IsPicture from Tb_Talk_Group) "
                       "where IsRead = 1 and IsPicture = 0 and SendMsg LIKE ? order by ID"),
        {like}, rows));
    QList<int> ids;
    for (int i = 0; i < rows.size(); ++i)
        ids << int(rows.integer(i, QStringLiteral("ID")));
    return ids;
}

QList<int> searched(TDMOperate &dm, const QString &text)
{
    QList<TStoredMessage> rows;
    EXPECT_TRUE(dm.GetSearchPage(THistoryFilter::fromTexts({}, {}, {}, {}, text), 0, 0, rows));
    QList<int> ids;
    for (const TStoredMessage &m : rows)
        ids << m.ID;
    return ids;
}

using SearchIndex = StoreTest;

TEST(SearchIndexMatch, PairsOrTheScan)
{
    EXPECT_EQ(searchIndexMatch(QStringLiteral("$71$6F$72")), QStringLiteral("\"716F 6F72\""));
    EXPECT_EQ(searchIndexMatch(QStringLiteral("$B1$b1")), QStringLiteral("\"B1B1\""));
    EXPECT_EQ(searchIndexMatch(QStringLiteral("$61")), QString());
    EXPECT_EQ(searchIndexMatch(QStringLiteral("1$6")), QString());
    EXPECT_EQ(searchIndexMatch(QStringLiteral("$6G$61")), QString());
}

TEST_F(SearchIndex, FindsExactlyWhatTheScanFinds)
{
    // A small alphabet makes matches frequent, across tails, starts and odd
    // stored values (lower-case digits, text between the units).
    QRandomGenerator rng(5);
    const QByteArray alphabet("ab\xB1\xB2");
    QList<QByteArray> contents;
    {
        Transaction tx(dm.connection());
        for (int i = 0; i < 300; ++i) {
            QByteArray bytes;
            for (int k = int(rng.bounded(1, 12)); k > 0; --k)
                bytes += alphabet.at(int(rng.bounded(alphabet.size())));
            contents << bytes;
            QString s = stored(bytes);
            if (i % 25 == 0)
                s = s.toLower();
            if (i % 30 == 1)
                s.insert(3, QLatin1Char('x'));
            const bool group = i % 3 == 0;
            const int isRead = i % 17 == 0 ? 0 : 1;
            ASSERT_TRUE(group ? dm.AddGroupMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("g"),
                                                   QStringLiteral("G"), s, TFontBlock(), TDateTime(45000), 0, isRead, 0)
                              : dm.AddUserMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("u"),
                                                  QStringLiteral("M"), s, TFontBlock(), TDateTime(45000), i % 11 == 0,
                                                  isRead, 0));
        }
        ASSERT_TRUE(tx.commit());
    }
    for (int i = 0; i < 120; ++i) {
        const QByteArray &from = contents.at(int(rng.bounded(contents.size())));
        const int at = int(rng.bounded(from.size()));
        const QString text = stored(from.mid(at, int(rng.bounded(1, 6))));
        SCOPED_TRACE(text.toStdString());
        const QList<int> expected = scanned(dm, text);
        EXPECT_EQ(searched(dm, text), expected);
        if (i % 40 == 0) {
            // Deleted rows leave the result, and their identifiers, used again by
            // the next run for other texts, find only what those rows hold.
            ASSERT_FALSE(expected.isEmpty());
            ASSERT_TRUE(dm.DeleteMessagesById({expected.last()}, {expected.last()}));
            EXPECT_EQ(searched(dm, text), scanned(dm, text));
            dm.CloseDatabase();
            ASSERT_TRUE(dm.OpenDatabase(dbPath(), databasePassword()));
            ASSERT_TRUE(dm.AddUserMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("u"),
                                          QStringLiteral("M"), stored("zz"), TFontBlock(), TDateTime(45000), 0, 1, 0));
            EXPECT_EQ(searched(dm, text), scanned(dm, text));
            EXPECT_EQ(searched(dm, stored("zz")), scanned(dm, stored("zz")));
        }
    }
}

TEST_F(SearchIndex, AnOlderFileGetsTheIndexAtStartUp)
{
    ASSERT_TRUE(dm.AddUserMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("u"), QStringLiteral("M"),
                                  stored("hello"), TFontBlock(), TDateTime(45000), 0, 1, 0));
    for (const char *drop : {"DROP TABLE Tb_Talk_User_Search", "DROP TABLE Tb_Talk_Group_Search",
                             "DROP TRIGGER Tb_Talk_User_Search_ai", "DROP TRIGGER Tb_Talk_User_Search_au",
                             "DROP TRIGGER Tb_Talk_Group_Search_ai", "DROP TRIGGER Tb_Talk_Group_Search_au"})
        ASSERT_TRUE(dm.connection().exec(QLatin1String(drop)));
    dm.CloseDatabase();
    ASSERT_EQ(TDbUpdate(dm).OpenForRun(dbPath()), TDbUpdate::RunOpen::Ready);
    QVariant n;
    ASSERT_TRUE(dm.connection().scalar(QStringLiteral("select count(*) from Tb_Talk_User_Search where "
                                                      "Tb_Talk_User_Search match ?"),
                                       {searchIndexMatch(stored("ell"))}, n));
    EXPECT_EQ(n.toInt(), 1);
    EXPECT_EQ(searched(dm, stored("llo")).size(), 1);
}

} // namespace
