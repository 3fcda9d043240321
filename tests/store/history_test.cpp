// SPDX-License-Identifier: GPL-3.0-or-later
// Conversation history: filters, paging by identifier across both logs,
// deletion.
#include "store_fixture.h"

#include <QSet>

using namespace qor;

namespace {

// Fixture that fills both message logs from one loop. Every test below depends on the index rules
// in SetUp for its expected rows and counts.
class HistoryTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // 40 one-to-one and 25 group messages interleaved over three days; a
        // few contents carry the characters that must match literally.
        const QStringList contents{"$41$42", "50%", "a_b", "it's", "$41$43", "axb"};
        // Each index i goes to the one-to-one log when i % 8 is below 5, and to the group log
        // otherwise. Contents cycle through the six strings by i % 6.
        for (int i = 0; i < 65; ++i) {
            // The integer part is the day and i % 22 gives a hundredth of a day. For example, i =
            // 23 gives 45001 + 0.01, and i = 64 gives 45002.20, so every row falls on day 45000,
            // 45001 or 45002.
            const TDateTime t(45000 + i / 22 + 0.01 * (i % 22));
            const QString content = contents.at(i % contents.size());
            // Odd i uses key AA and even i uses BB. When i % 3 == 0 the row is sent from 我 to
            // O'Hara, otherwise it is received from O'Hara by 我. Row i = 9 is the only one stored
            // unread, and it sits in conversation AA.
            if (i % 8 < 5) {
                const QString mac = i % 2 ? QStringLiteral("AA") : QStringLiteral("BB");
                const bool sent = i % 3 == 0;
                ASSERT_TRUE(dm.AddUserMessage(sent ? QStringLiteral("我") : QStringLiteral("O'Hara"),
                                              QStringLiteral("10.0.0.1"),
                                              sent ? QStringLiteral("O'Hara") : QStringLiteral("我"), mac, content,
                                              TFontBlock(), t, 0, i == 9 ? 0 : 1, sent ? 1 : 0));
            } else {
                // Odd i is sent by O'Hara into G1 and even i by 我 into G2. The group name is
                // always 群.
                ASSERT_TRUE(dm.AddGroupMessage(i % 2 ? QStringLiteral("O'Hara") : QStringLiteral("我"),
                                               QStringLiteral("10.0.0.1"), QStringLiteral("群"),
                                               i % 2 ? QStringLiteral("G1") : QStringLiteral("G2"), content,
                                               TFontBlock(), t, 0, 1, 0));
            }
        }
    }

    // Identifiers in the order the rows came back, so comparisons also check ordering.
    static QList<int> ids(const QList<TStoredMessage> &rows)
    {
        QList<int> out;
        for (const TStoredMessage &m : rows)
            out << m.ID;
        return out;
    }
};

// The label is fed to SCOPED_TRACE so a failure names the filter that caused it.
struct FilterCase {
    const char *what;
    THistoryFilter filter;
};

// Every filter here is run through the one-to-one, group and search paging families. The aggregate
// order used below is name, key, range, content.
std::vector<FilterCase> filterCases()
{
    // Covers all of day 45001, which is i = 22 to 43 with fractions up to 0.21, but none of day
    // 45002.
    const auto range = std::make_pair(TDateTime(45001), TDateTime(45001.5));
    return {
        {"no filter", {}},
        {"name", THistoryFilter::fromTexts(QStringLiteral("O'Hara"), {}, {}, {}, {})},
        {"key", THistoryFilter::fromTexts({}, QStringLiteral("AA"), {}, {}, {})},
        {"range", {std::nullopt, std::nullopt, range, std::nullopt}},
        {"percent literally", THistoryFilter::fromTexts({}, {}, {}, {}, QStringLiteral("0%"))},
        {"underscore literally", THistoryFilter::fromTexts({}, {}, {}, {}, QStringLiteral("a_"))},
        {"quote", THistoryFilter::fromTexts({}, {}, {}, {}, QStringLiteral("t's"))},
        {"stored form", THistoryFilter::fromTexts(QStringLiteral("我"), {}, {}, {}, QStringLiteral("$41"))},
    };
}

// Every page p of size k is what the page-start and page operations give,
// and the pages together are the full filtered history in id order.
template <typename Count, typename Start, typename Page>
void checkPaging(const QList<int> &all, Count count, Start start, Page page)
{
    // Starts at -1 so a count call that never writes n fails the size comparison.
    int n = -1;
    ASSERT_TRUE(count(n));
    EXPECT_EQ(n, all.size());
    for (int k : {1, 4, 7}) {
        QList<int> joined;
        // The p == 1 test forces one page call even for an empty history. That call must then
        // return no rows. Page p starts at offset (p - 1) * k: with 10 rows and k = 4 the pages
        // start at offsets 0, 4 and 8.
        for (int p = 1; (p - 1) * k < all.size() || p == 1; ++p) {
            // Start 0 pages from the beginning. Later pages ask the start operation for the
            // identifier at the offset, and the page that follows includes that row.
            int from = 0;
            if (p > 1) {
                ASSERT_TRUE(start((p - 1) * k, from));
            }
            QList<TStoredMessage> rows;
            ASSERT_TRUE(page(k, from, rows));
            ASSERT_LE(rows.size(), k);
            for (const TStoredMessage &m : rows)
                joined << m.ID;
            // Pages are concatenated and compared with the full list, so a page that skips,
            // repeats or reorders rows fails the check below.
            if (rows.isEmpty())
                break;
        }
        EXPECT_EQ(joined, all) << "page size " << k;
    }
}

} // namespace

TEST_F(HistoryTest, UserPagesFollowTheFilteredHistory)
{
    for (const auto &c : filterCases()) {
        SCOPED_TRACE(c.what);
        QList<TStoredMessage> all;
        ASSERT_TRUE(dm.GetUserHistory(c.filter, all));
        for (const TStoredMessage &m : all)
            EXPECT_EQ(m.IsRead, 1);
        checkPaging(
            ids(all), [&](int &n) { return dm.CountUserHistory(c.filter, n); },
            [&](int k, int &id) { return dm.UserHistoryPageStart(c.filter, k, id); },
            [&](int k, int s, QList<TStoredMessage> &r) { return dm.GetUserHistoryPage(c.filter, k, s, r); });
    }
}

TEST_F(HistoryTest, GroupAndSearchPagesFollowTheFilteredHistory)
{
    for (const auto &c : filterCases()) {
        SCOPED_TRACE(c.what);
        // AA is a one-to-one key, so the "key" case is redirected to a group key. Filters without
        // a key stay unkeyed.
        THistoryFilter groupFilter = c.filter;
        if (groupFilter.key)
            groupFilter.key = QStringLiteral("G1");
        QList<TStoredMessage> groupRows, userRows;
        ASSERT_TRUE(dm.GetGroupHistory(groupFilter, groupRows));
        checkPaging(
            ids(groupRows), [&](int &n) { return dm.CountGroupHistory(groupFilter, n); },
            [&](int k, int &id) { return dm.GroupHistoryPageStart(groupFilter, k, id); },
            [&](int k, int s, QList<TStoredMessage> &r) { return dm.GetGroupHistoryPage(groupFilter, k, s, r); });

        // The search covers both logs; its name filter is the sender's only
        // and it has no conversation key.
        THistoryFilter search = c.filter;
        search.key.reset();
        ASSERT_TRUE(dm.GetGroupHistory(search, groupRows));
        // The reference result is built from the two logs separately. User rows are fetched
        // without name or key, then kept only when the sender matches. Sorting by identifier gives
        // the order the search pages in across both logs.
        ASSERT_TRUE(dm.GetUserHistory({std::nullopt, std::nullopt, search.range, search.content}, userRows));
        QList<int> expected = ids(groupRows);
        for (const TStoredMessage &m : userRows)
            if (!search.name || m.SendName == *search.name)
                expected << m.ID;
        std::sort(expected.begin(), expected.end());
        checkPaging(
            expected, [&](int &n) { return dm.CountSearchResults(search, n); },
            [&](int k, int &id) { return dm.SearchPageStart(search, k, id); },
            [&](int k, int s, QList<TStoredMessage> &r) { return dm.GetSearchPage(search, k, s, r); });
    }
}

// Every one-to-one row has O'Hara as sender or receiver. So a name filter that checks both sides
// returns the whole log.
TEST_F(HistoryTest, NameFilterMatchesBothDirectionsOfAConversation)
{
    QList<TStoredMessage> rows;
    ASSERT_TRUE(dm.GetUserHistory(THistoryFilter::fromTexts(QStringLiteral("O'Hara"), {}, {}, {}, {}), rows));
    bool sent = false, received = false;
    for (const TStoredMessage &m : rows) {
        sent |= m.IsSend == 1;
        received |= m.IsSend == 0;
    }
    EXPECT_TRUE(sent && received);
    QList<TStoredMessage> everything;
    ASSERT_TRUE(dm.GetUserHistory({}, everything));
    EXPECT_EQ(rows.size(), everything.size()); // every row names O'Hara one way or the other
}

// Search rows of either log carry their conversation key, name and log, with
// and without a content filter (the cached and the direct path).
TEST_F(HistoryTest, SearchRowsTellTheirLogAndConversation)
{
    // Page size 0 from start 0 returns the whole result, as searched() in the index tests also
    // relies on.
    for (const THistoryFilter &f : {THistoryFilter(), THistoryFilter::fromTexts({}, {}, {}, {}, QStringLiteral("a"))}) {
        SCOPED_TRACE(f.content ? "content" : "all");
        QList<TStoredMessage> rows;
        ASSERT_TRUE(dm.GetSearchPage(f, 0, 0, rows));
        // Indexed by isGroup: slot 0 collects one-to-one keys and slot 1 collects group keys.
        QSet<QString> keys[2];
        for (const TStoredMessage &m : rows) {
            keys[m.isGroup] << m.key;
            // For group rows the name is the group's name. For one-to-one rows it is the receiver,
            // which is either party depending on direction.
            EXPECT_TRUE(m.isGroup ? m.name == QStringLiteral("群")
                                  : QStringList({"O'Hara", "我"}).contains(m.name)); // the addressee
            EXPECT_EQ(m.IsRead, 1);
        }
        EXPECT_EQ(keys[0], (QSet<QString>{"AA", "BB"}));
        EXPECT_EQ(keys[1], (QSet<QString>{"G1", "G2"}));
    }
}

// Row i = 9 is unread and has key AA (i is odd). Deleting AA must therefore still leave exactly
// one unread row.
TEST_F(HistoryTest, DeletionsRemoveExactlyTheFilteredReadRows)
{
    const THistoryFilter aa = THistoryFilter::fromTexts({}, QStringLiteral("AA"), {}, {}, {});
    int before = 0, after = 0;
    ASSERT_TRUE(dm.CountUserHistory({}, before));
    int inAA = 0;
    ASSERT_TRUE(dm.CountUserHistory(aa, inAA));
    ASSERT_TRUE(dm.DeleteUserHistory(aa));
    ASSERT_TRUE(dm.CountUserHistory({}, after));
    EXPECT_EQ(after, before - inAA);
    QList<TStoredMessage> unread;
    ASSERT_TRUE(dm.GetUnreadUserMessages(QString(), unread));
    EXPECT_EQ(unread.size(), 1); // unread rows are never deleted by history deletes

    // "0%" appears only inside "50%", the content of rows with i % 6 == 1. The deletion spans both
    // logs, and afterwards the same filter counts nothing.
    const THistoryFilter pct = THistoryFilter::fromTexts({}, {}, {}, {}, QStringLiteral("0%"));
    ASSERT_TRUE(dm.DeleteSearchResults(pct));
    int left = -1;
    ASSERT_TRUE(dm.CountSearchResults(pct, left));
    EXPECT_EQ(left, 0);

    QList<TStoredMessage> g;
    ASSERT_TRUE(dm.GetGroupHistory({}, g));
    ASSERT_GE(g.size(), 2);
    const qsizetype groupBefore = g.size();
    QList<TStoredMessage> u;
    ASSERT_TRUE(dm.GetUserHistory({}, u));
    // The first list holds one-to-one identifiers and the second holds group identifiers. Only the
    // group side is checked by size here.
    ASSERT_TRUE(dm.DeleteMessagesById({u.at(0).ID}, {g.at(0).ID, g.at(1).ID}));
    ASSERT_TRUE(dm.GetGroupHistory({}, g));
    EXPECT_EQ(g.size(), groupBefore - 2);
    int groupCount = 0;
    ASSERT_TRUE(dm.CountGroupHistory(THistoryFilter::fromTexts({}, QStringLiteral("G1"), {}, {}, {}), groupCount));
    // The two removed group rows were the earliest, so later G1 rows remain.
    EXPECT_GT(groupCount, 0);
}

// The first write goes through this connection and the second through a separate one. Each must
// appear in the very next count without reopening.
TEST_F(HistoryTest, SearchSeesWritesMadeAfterItRan)
{
    const THistoryFilter f = THistoryFilter::fromTexts({}, {}, {}, {}, QStringLiteral("$41$42"));
    int before = 0, after = 0;
    ASSERT_TRUE(dm.CountSearchResults(f, before));
    // "x$41$42" contains the filter text, so the new row matches.
    ASSERT_TRUE(dm.AddUserMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("n"), QStringLiteral("AA"),
                                  QStringLiteral("x$41$42"), TFontBlock(), TDateTime(45000), 0, 1, 0));
    ASSERT_TRUE(dm.CountSearchResults(f, after));
    EXPECT_EQ(after, before + 1);

    TDMOperate other; // another connection to the same file
    ASSERT_TRUE(other.OpenDatabase(dbPath(), databasePassword()));
    ASSERT_TRUE(other.AddGroupMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("n"),
                                      QStringLiteral("G1"), QStringLiteral("$41$42"), TFontBlock(), TDateTime(45000), 0,
                                      1, 0));
    ASSERT_TRUE(dm.CountSearchResults(f, after));
    EXPECT_EQ(after, before + 2);
    int last = 0;
    // Offset after - 1 is the last matching row, which is the group row just written with the
    // highest identifier. A page of 30 starting there therefore holds that one row.
    ASSERT_TRUE(dm.SearchPageStart(f, after - 1, last));
    QList<TStoredMessage> rows;
    ASSERT_TRUE(dm.GetSearchPage(f, 30, last, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.first().isGroup);
}
