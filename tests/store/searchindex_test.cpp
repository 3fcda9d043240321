// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/searchindex.h"
#include "store/searchindexbackfill.h"

#include "store_fixture.h"

#include <QRandomGenerator>

using namespace qor;

namespace {

// Turns each byte into "$" plus two upper-case hex digits, so bytes "ab" become "$61$62". This is
// the form message contents are stored in.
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
    // Reference result: a LIKE scan over both logs, restricted to read non-picture rows and
    // ordered by identifier. Index searches must equal this list.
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

// The whole search result for the content text, as page size 0 from start 0.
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
    // Each adjacent pair of units becomes one token. Lower-case digits are upper-cased. A single
    // unit or any malformed unit gives an empty string.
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
    // Two ASCII letters and two high bytes. With so few values, most substrings match many rows.
    const QByteArray alphabet("ab\xB1\xB2");
    QList<QByteArray> contents;
    {
        Transaction tx(dm.connection());
        for (int i = 0; i < 300; ++i) {
            QByteArray bytes;
            // bounded(1, 12) excludes 12, so a content has 1 to 11 bytes.
            for (int k = int(rng.bounded(1, 12)); k > 0; --k)
                bytes += alphabet.at(int(rng.bounded(alphabet.size())));
            contents << bytes;
            QString s = stored(bytes);
            // Every 25th content is lower-cased. Every 30th, starting at i = 1, gets an "x" after
            // its first "$XX" unit, putting text between units.
            if (i % 25 == 0)
                s = s.toLower();
            if (i % 30 == 1)
                s.insert(3, QLatin1Char('x'));
            const bool group = i % 3 == 0;
            // Every 17th row is unread. The scan leaves unread rows out, so the index search must
            // too.
            const int isRead = i % 17 == 0 ? 0 : 1;
            ASSERT_TRUE(group ? dm.AddGroupMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("g"),
                                                   QStringLiteral("G"), s, TFontBlock(), TDateTime(45000), 0, isRead, 0)
                              : dm.AddUserMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("u"),
                                                  QStringLiteral("M"), s, TFontBlock(), TDateTime(45000), i % 11 == 0,
                                                  isRead, 0));
        }
        ASSERT_TRUE(tx.commit());
    }
    // Each text is a 1- to 5-byte run taken from a stored content. mid() stops at the content's
    // end, so runs near the tail are shorter.
    for (int i = 0; i < 120; ++i) {
        const QByteArray &from = contents.at(int(rng.bounded(contents.size())));
        const int at = int(rng.bounded(from.size()));
        const QString text = stored(from.mid(at, int(rng.bounded(1, 6))));
        SCOPED_TRACE(text.toStdString());
        const QList<int> expected = scanned(dm, text);
        EXPECT_EQ(searched(dm, text), expected);
        // On rounds 0, 40 and 80 the highest matching identifier is deleted. The same identifier
        // is passed for both logs, and it lives in only one of them.
        if (i % 40 == 0) {
            // Deleted rows leave the result, and their identifiers, used again by
            // the next run for other texts, find only what those rows hold.
            ASSERT_FALSE(expected.isEmpty());
            ASSERT_TRUE(dm.DeleteMessagesById({expected.last()}, {expected.last()}));
            EXPECT_EQ(searched(dm, text), scanned(dm, text));
            // The reopen, and the new "zz" row written after it, check that the search still
            // equals the scan on a fresh connection. The check covers both the earlier text and a
            // text only the new row holds.
            dm.CloseDatabase();
            ASSERT_TRUE(dm.OpenDatabase(dbPath(), databasePassword()));
            ASSERT_TRUE(dm.AddUserMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("u"),
                                          QStringLiteral("M"), stored("zz"), TFontBlock(), TDateTime(45000), 0, 1, 0));
            EXPECT_EQ(searched(dm, text), scanned(dm, text));
            EXPECT_EQ(searched(dm, stored("zz")), scanned(dm, stored("zz")));
        }
    }
}

// A file with messages written before the index existed.
class OlderFile : public StoreTest {
protected:
    // Writes 5000 rows and then drops the index tables, the progress record and the four triggers.
    // This leaves a file whose rows were never indexed. It closes so each test opens the file
    // through the run-time path.
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(addMessages(5000));
        for (const char *drop :
             {"DROP TABLE Tb_Talk_User_Search", "DROP TABLE Tb_Talk_Group_Search", "DROP TABLE Tb_Talk_Search_Backfill",
              "DROP TRIGGER Tb_Talk_User_Search_ai", "DROP TRIGGER Tb_Talk_User_Search_au",
              "DROP TRIGGER Tb_Talk_Group_Search_ai", "DROP TRIGGER Tb_Talk_Group_Search_au"})
            ASSERT_TRUE(dm.connection().exec(QLatin1String(drop)));
        dm.CloseDatabase();
    }

    // Contents of a small alphabet, so most searches match many rows of both logs.
    void addMessages(int n)
    {
        Transaction tx(dm.connection());
        for (int i = 0; i < n; ++i) {
            QByteArray bytes;
            // bounded(2, 8) gives 2 to 7 bytes, each one of a, b or c.
            for (int k = int(rng.bounded(2, 8)); k > 0; --k)
                bytes += "abc"[rng.bounded(3)];
            const QString s = stored(bytes);
            ASSERT_TRUE(i % 3 == 0
                            ? dm.AddGroupMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("g"),
                                                 QStringLiteral("G"), s, TFontBlock(), TDateTime(45000), 0, 1, 0)
                            : dm.AddUserMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("u"),
                                                QStringLiteral("M"), s, TFontBlock(), TDateTime(45000), 0, 1, 0));
        }
        ASSERT_TRUE(tx.commit());
    }

    // OpenForRun must restore the tables and the record without indexing the old rows, and report
    // Ready.
    void open() { ASSERT_EQ(TDbUpdate(dm).OpenForRun(dbPath()), TDbUpdate::RunOpen::Ready); }

    bool complete(bool group)
    {
        bool done = false;
        EXPECT_TRUE(searchIndexComplete(dm.connection(), group, done));
        return done;
    }

    // Rows of a log the record counts as indexed; -1 without a record.
    int done(bool group)
    {
        const QString log = group ? QStringLiteral("Tb_Talk_Group") : QStringLiteral("Tb_Talk_User");
        QVariant v;
        EXPECT_TRUE(dm.connection().scalar(
            QStringLiteral("select (select count(*) from %1 where ID <= Done) from Tb_Talk_Search_Backfill "
                           "where LogName = ?")
                .arg(log),
            {log}, v));
        return v.isNull() ? -1 : v.toInt();
    }

    void expectSearchesMatchTheScan()
    {
        // Each text is short over a three-letter alphabet, so it must match some of the 5000 rows
        // before any search comparison is made.
        for (const char *text : {"ab", "ca", "abc", "bca", "cc", "aaa", "cbab"}) {
            SCOPED_TRACE(text);
            const QList<int> expected = scanned(dm, stored(text));
            EXPECT_FALSE(expected.isEmpty());
            EXPECT_EQ(searched(dm, stored(text)), expected);
        }
    }

    // The worker opens its own connection to the same file with the same password. When it
    // finishes, both logs are complete and both progress records are gone.
    void backfill()
    {
        const auto [path, password] = dm.connectionTarget();
        SearchIndexBackfill worker;
        worker.start(path, password);
        EXPECT_TRUE(worker.wait());
        EXPECT_TRUE(complete(false));
        EXPECT_TRUE(complete(true));
        EXPECT_EQ(done(false), -1);
        EXPECT_EQ(done(true), -1);
    }

    // Fixed seed, so the contents and the searches are the same on every run.
    QRandomGenerator rng{7};
};

TEST_F(OlderFile, OpensAtOnceAndIsIndexedInTheBackground)
{
    open();
    // Only the tables and the record are made at start-up: the older rows are
    // not in the index yet, and searches scan them instead.
    EXPECT_FALSE(complete(false));
    EXPECT_FALSE(complete(true));
    // The record exists with nothing done: no row of either log counts as indexed yet.
    EXPECT_EQ(done(false), 0);
    EXPECT_EQ(done(true), 0);
    QVariant n;
    // The index must still be empty for old content, so the equal results that follow must come
    // from the scan.
    ASSERT_TRUE(dm.connection().scalar(QStringLiteral("select count(*) from Tb_Talk_User_Search where "
                                                      "Tb_Talk_User_Search match ?"),
                                       {searchIndexMatch(stored("ab"))}, n));
    EXPECT_EQ(n.toInt(), 0);
    expectSearchesMatchTheScan();
    // New rows are indexed by the triggers from the start.
    ASSERT_NO_FATAL_FAILURE(addMessages(50));
    expectSearchesMatchTheScan();

    // With the index complete, searches narrow by it and a missing row would be missed.
    backfill();
    expectSearchesMatchTheScan();
}

TEST_F(OlderFile, AStoppedBackfillResumesAfterReopening)
{
    open();
    bool more = false;
    // A single step of at most 1000 rows. It reports more work, because both logs exceed that
    // size.
    ASSERT_TRUE(backfillSearchIndex(dm.connection(), 1000, more));
    EXPECT_TRUE(more);
    // One chunk of one log.
    const int groupDone = done(true), userDone = done(false);
    EXPECT_EQ(std::max(groupDone, userDone), 1000);
    EXPECT_EQ(std::min(groupDone, userDone), 0);
    dm.CloseDatabase();

    // Progress is stored in the file, so reopening must keep both Done marks unchanged.
    open();
    EXPECT_EQ(done(true), groupDone);
    EXPECT_EQ(done(false), userDone);
    expectSearchesMatchTheScan();
    backfill();
    expectSearchesMatchTheScan();
}

TEST_F(OlderFile, RowsAddedWhileTheBackfillRunsAreFound)
{
    open();
    const auto [path, password] = dm.connectionTarget();
    SearchIndexBackfill worker;
    // The worker runs while this connection writes 200 more rows in 20 transactions. Every write
    // and the worker itself must succeed.
    worker.start(path, password);
    // Writers take turns with the worker's chunks; none of them fails.
    for (int i = 0; i < 20; ++i)
        ASSERT_NO_FATAL_FAILURE(addMessages(10));
    EXPECT_TRUE(worker.wait());
    EXPECT_TRUE(complete(false));
    EXPECT_TRUE(complete(true));
    expectSearchesMatchTheScan();
}

// A file made by the fixture's upgrade path has no older rows, so both logs count as complete at
// once.
TEST_F(SearchIndex, AFreshFileIsCompleteFromTheStart)
{
    for (const bool group : {false, true}) {
        bool done = false;
        ASSERT_TRUE(searchIndexComplete(dm.connection(), group, done));
        EXPECT_TRUE(done);
    }
}

} // namespace
