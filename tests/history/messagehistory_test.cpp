// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/core/messagehistory.h"

#include "historyfixture.h"

#include <QSignalSpy>

using namespace qor;
using qor::test::HistoryStore;

namespace {

// Checks TMessageHistory, which shows a friend conversation, a group conversation or a search
// result as pages of thirty read rows. It tracks the current page and its label and deletes the
// page shown synchronously. Every row of the view is deleted in the background, with the end
// reported through deleteFinished. The Paging tests drive page commands and deletions on Bob's
// conversation. The Search fixture seeds rows across both logs, several senders and times, one
// picture and two unread rows. contents reads the content of each row of the current page model in
// display order.
QStringList contents(TMessageHistory &h)
{
    QStringList out;
    for (int i = 0; i < h.pageModel().rowCount(); ++i)
        out << h.pageModel().at(i).content;
    return out;
}

// Runs DeleteAll to its end; the result it reported (false when none started).
bool deleteAll(TMessageHistory &h)
{
    // The spy is attached before DeleteAll so a finished signal emitted during the call is not
    // missed. The isEmpty check handles that case before waiting.
    QSignalSpy finished(&h, &TMessageHistory::deleteFinished);
    if (!h.DeleteAll())
        return false;
    if (finished.isEmpty() && !finished.wait(10000))
        return false;
    return finished.first().first().toBool();
}

QStringList numbered(int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i)
        out << QStringLiteral("m%1").arg(i);
    return out;
}

using Paging = HistoryStore;

TEST_F(Paging, SixtyOneRowsOpenOnPageThreeWithTheNewestRow)
{
    // 61 read rows at thirty per page make three pages, and the last page holds only m60. The
    // unread Bob row and Carol's row are not counted.
    addBobMessages(61);
    addUser(kBob, QStringLiteral("Bob"), QStringLiteral("unread"), kStart.addDays(1), 0);
    addUser(kCarol, QStringLiteral("Carol"), QStringLiteral("other"), kStart);
    TMessageHistory h(dm);
    ASSERT_TRUE(h.OpenFriendConversation(QStringLiteral("Bob"), kBob));
    EXPECT_EQ(h.title(), QStringLiteral("  与 [Bob] 的聊天记录"));
    EXPECT_EQ(h.pageLabel(), QStringLiteral("第3页/共3页"));
    EXPECT_EQ(contents(h), numbered(60, 61));
    EXPECT_EQ(h.conversationKey(), kBob);
}

TEST_F(Paging, PageButtonsStopAtTheEdges)
{
    addBobMessages(61);
    TMessageHistory h(dm);
    h.OpenFriendConversation(QStringLiteral("Bob"), kBob);
    struct Step {
        void (TMessageHistory::*command)();
        int page;
    };
    // Each step gives the page expected after its command. Next and Last stay on the last page,
    // and Previous and First stay on page 1, so paging clamps at the edges rather than wrapping.
    const Step steps[] = {{&TMessageHistory::NextPage, 3},     {&TMessageHistory::LastPage, 3},
                          {&TMessageHistory::PreviousPage, 2}, {&TMessageHistory::FirstPage, 1},
                          {&TMessageHistory::PreviousPage, 1}, {&TMessageHistory::FirstPage, 1},
                          {&TMessageHistory::NextPage, 2},     {&TMessageHistory::LastPage, 3}};
    for (const Step &s : steps) {
        (h.*s.command)();
        EXPECT_EQ(h.currentPage(), s.page);
        EXPECT_EQ(h.pageCount(), 3);
    }
    h.FirstPage();
    // Page 1 holds the oldest rows, m0 to m29, in ascending order.
    EXPECT_EQ(contents(h), numbered(0, 30));
    h.NextPage();
    EXPECT_EQ(contents(h), numbered(30, 60));
}

TEST_F(Paging, ExactlyThirtyRowsMakeOnePageAndEmptyConversationsNone)
{
    addBobMessages(30);
    TMessageHistory h(dm);
    h.OpenFriendConversation(QStringLiteral("Bob"), kBob);
    for (auto command : {&TMessageHistory::FirstPage, &TMessageHistory::PreviousPage, &TMessageHistory::NextPage,
                         &TMessageHistory::LastPage}) {
        (h.*command)();
        EXPECT_EQ(h.pageLabel(), QStringLiteral("第1页/共1页"));
        EXPECT_EQ(contents(h), numbered(0, 30));
    }
    h.OpenFriendConversation(QStringLiteral("Carol"), kCarol);
    EXPECT_EQ(h.title(), QStringLiteral("  与 [Carol] 的聊天记录"));
    // A conversation with no rows reports page 0 of 0 and an empty model.
    EXPECT_EQ(h.pageLabel(), QStringLiteral("第0页/共0页"));
    EXPECT_EQ(h.pageModel().rowCount(), 0);
}

TEST_F(Paging, DeletingAPageMovesToTheRightPage)
{
    struct Case {
        int rows;
        int deletePage;
        QString label;
        QStringList shown;
    };
    // After a deletion the view keeps the current page number, clamped to the new page count. With
    // 61 rows, deleting page 1 leaves m30..m60, so page 1 of 2 shows m30..m59. Deleting page 2
    // leaves m0..m29 and m60, so page 2 shows only m60. With 45 rows, deleting page 2 leaves 30
    // rows on one page.
    const Case cases[] = {
        {61, 3, QStringLiteral("第2页/共2页"), numbered(30, 60)},
        {61, 1, QStringLiteral("第1页/共2页"), numbered(30, 60)},
        {61, 2, QStringLiteral("第2页/共2页"), numbered(60, 61)},
        {45, 2, QStringLiteral("第1页/共1页"), numbered(0, 30)},
        {30, 1, QStringLiteral("第0页/共0页"), {}},
    };
    for (const Case &c : cases) {
        // The trace value encodes the case: 613 means 61 rows with page 3 deleted.
        SCOPED_TRACE(c.rows * 10 + c.deletePage);
        // An empty filter clears every one-to-one row, so each case starts from the same store.
        ASSERT_TRUE(dm.DeleteUserHistory(THistoryFilter()));
        addBobMessages(c.rows);
        addUser(kCarol, QStringLiteral("Carol"), QStringLiteral("keep"), kStart);
        TMessageHistory h(dm);
        h.OpenFriendConversation(QStringLiteral("Bob"), kBob);
        h.ShowPage(c.deletePage);
        // The IDs are collected before the delete because the count check subtracts the number of
        // rows that were on the page.
        QList<int> deleted;
        for (const TStoredMessage &m : h.pageRows())
            deleted << m.ID;
        ASSERT_TRUE(h.DeletePage());
        EXPECT_EQ(h.pageLabel(), c.label);
        EXPECT_EQ(contents(h), c.shown);
        int left = 0;
        dm.CountUserHistory(THistoryFilter::fromTexts({}, kBob, {}, {}, {}), left);
        EXPECT_EQ(left, c.rows - deleted.size());
        int carol = 0;
        dm.CountUserHistory(THistoryFilter::fromTexts({}, kCarol, {}, {}, {}), carol);
        EXPECT_EQ(carol, 1);
    }
}

TEST_F(Paging, DeletingEveryPageLeavesNothingAndOnlyThatConversation)
{
    addBobMessages(61);
    // The unread Bob row is outside the view, and Carol's and the group's rows belong to other
    // conversations, so all three must survive.
    addUser(kBob, QStringLiteral("Bob"), QStringLiteral("unread"), kStart, 0);
    addUser(kCarol, QStringLiteral("Carol"), QStringLiteral("keep"), kStart);
    addGroup(kGroup, QStringLiteral("Bob"), QStringLiteral("keep"), kStart);
    TMessageHistory h(dm);
    h.OpenFriendConversation(QStringLiteral("Bob"), kBob);
    ASSERT_TRUE(deleteAll(h));
    EXPECT_EQ(h.pageLabel(), QStringLiteral("第0页/共0页"));
    EXPECT_EQ(h.pageModel().rowCount(), 0);
    // The unread row, Carol's and the group's stay.
    EXPECT_EQ(rowsOf(QStringLiteral("Tb_Talk_User")), 2);
    EXPECT_EQ(rowsOf(QStringLiteral("Tb_Talk_Group")), 1);
    EXPECT_FALSE(h.DeletePage());
    EXPECT_FALSE(h.DeleteAll());
}

// While another connection holds the store, the deletion waits; what that
// connection does meanwhile (a row read, a row arriving) is not deleted, and
// a cancel rolls everything back.
TEST_F(Paging, DeletingEveryPageTakesOnlyTheRowsOfTheCommand)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "run");
        ASSERT_TRUE(dm.connection().exec(QStringLiteral("delete from Tb_Talk_User")));
        addBobMessages(40);
        addUser(kBob, QStringLiteral("Bob"), QStringLiteral("unread"), kStart, 0);
        TMessageHistory h(dm);
        h.OpenFriendConversation(QStringLiteral("Bob"), kBob);
        SqlConnection other;
        const auto [path, password] = dm.connectionTarget();
        ASSERT_TRUE(other.open(path, password));
        // BEGIN IMMEDIATE takes the write lock on the second connection, so the background
        // deletion cannot finish until the COMMIT below.
        ASSERT_TRUE(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QSignalSpy finished(&h, &TMessageHistory::deleteFinished);
        ASSERT_TRUE(h.DeleteAll());
        EXPECT_TRUE(h.deleting());
        EXPECT_FALSE(h.DeletePage());
        // After DeleteAll was issued, the other connection marks the unread row read and copies
        // the newest row under the next ID as a read row.
        ASSERT_TRUE(other.exec(QStringLiteral("update Tb_Talk_User set IsRead = 1 where IsRead = 0")));
        ASSERT_TRUE(other.exec(QStringLiteral(
            "insert into Tb_Talk_User(ID,MAC,UserName,FontColor,FontSize,FontName,FontStyle,SendDate,SendName,"
            "SendIP,SendMsg,IsRead,IsPicture,IsSend) select ID+1,MAC,UserName,FontColor,FontSize,FontName,"
            "FontStyle,SendDate,SendName,SendIP,SendMsg,1,0,0 from Tb_Talk_User order by ID desc limit 1")));
        if (cancel)
            h.CancelDelete();
        ASSERT_TRUE(other.exec(QStringLiteral("COMMIT")));
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(finished.first().first().toBool(), !cancel);
        EXPECT_FALSE(h.deleting());
        // When cancelled, all 42 rows remain: the 40 numbered rows, the formerly unread row and
        // the copy. When run, only the last two remain, because the deletion takes just the rows
        // that were in the view when it was issued.
        EXPECT_EQ(rowsOf(QStringLiteral("Tb_Talk_User")), cancel ? 42 : 2);
        if (!cancel) {
            // The row read meanwhile and the one that arrived stay, and the view shows them.
            EXPECT_EQ(h.pageLabel(), QStringLiteral("第1页/共1页"));
            // The copy was taken from the row with the highest ID, the one added as unread, so
            // both remaining rows carry that content.
            EXPECT_EQ(contents(h), (QStringList{QStringLiteral("unread"), QStringLiteral("unread")}));
        }
    }
}

// Seeds seven rows ten seconds apart across the one-to-one and group logs. The picture row is read
// and can be found, while the two unread rows at fifty seconds never appear in results.
class Search : public HistoryStore {
protected:
    void SetUp() override
    {
        HistoryStore::SetUp();
        addUser(kBob, QStringLiteral("Bob"), QStringLiteral("地址在北京路"), kStart);
        addUser(kBob, QStringLiteral("Me"), QStringLiteral("价格 100%"), kStart.addSecs(10));
        addGroup(kGroup, QStringLiteral("Bob"), QStringLiteral("北京的价格"), kStart.addSecs(20));
        addUser(kCarol, QStringLiteral("Carol"), QStringLiteral("ab"), kStart.addSecs(30));
        addUser(kCarol, QStringLiteral("Carol"), QStringLiteral("北京 picture"), kStart.addSecs(40), 1, 1);
        addUser(kCarol, QStringLiteral("Carol"), QStringLiteral("北京 unread"), kStart.addSecs(50), 0);
        addGroup(kGroup, QStringLiteral("Carol"), QStringLiteral("北京 unread"), kStart.addSecs(50), 0);
    }
};

TEST_F(Search, SpeakerRangeAndContentEachNarrowTheResult)
{
    struct Case {
        QString speaker;
        QString text;
        int fromSecs, toSecs;
        QStringList found;
    };
    const QString all[] = {QStringLiteral("地址在北京路"), QStringLiteral("价格 100%"), QStringLiteral("北京的价格"),
                           QStringLiteral("ab"), QStringLiteral("北京 picture")};
    // Speaker and text are trimmed before matching, and a speaker matches the sender in both logs.
    // Both ends of the range are inclusive: 10..20 finds the rows at 10 and 20 seconds, and 11..19
    // finds none. "%" and "_" match only literally. Content matching is case-sensitive, so "b"
    // finds "ab" but "B" finds nothing.
    const Case cases[] = {
        {{}, {}, 0, 60, {all[0], all[1], all[2], all[3], all[4]}},
        {QStringLiteral(" Bob "), {}, 0, 60, {all[0], all[2]}},
        {{}, {}, 10, 20, {all[1], all[2]}},
        {{}, {}, 11, 19, {}},
        {{}, {}, 20, 20, {all[2]}},
        {{}, QStringLiteral(" 北京 "), 0, 60, {all[0], all[2]}},
        {{}, QStringLiteral("价格"), 0, 60, {all[1], all[2]}},
        {QStringLiteral("Me"), QStringLiteral("价格"), 0, 60, {all[1]}},
        {{}, QStringLiteral("%"), 0, 60, {all[1]}},
        {{}, QStringLiteral("_"), 0, 60, {}},
        // Only whole characters of the stored form: "1$6" lies inside "$61$62" but is no character of it.
        {{}, QStringLiteral("1$6"), 0, 60, {}},
        {{}, QStringLiteral("b"), 0, 60, {all[3]}},
        {{}, QStringLiteral("B"), 0, 60, {}},
    };
    TMessageHistory h(dm);
    for (const Case &c : cases) {
        SCOPED_TRACE((c.speaker + QLatin1Char('|') + c.text).toStdString());
        const auto r = h.Search(c.speaker, c.text, kStart.addSecs(c.fromSecs), kStart.addSecs(c.toSecs));
        EXPECT_EQ(r, c.found.isEmpty() ? TMessageHistory::SearchResult::NothingFound
                                       : TMessageHistory::SearchResult::Found);
        EXPECT_EQ(contents(h), c.found);
        EXPECT_EQ(h.title(), c.found.isEmpty() ? QStringLiteral("  没有搜索到结果")
                                               : QStringLiteral("  搜索到%1条记录").arg(c.found.size()));
    }
}

TEST_F(Search, GroupMessagesAreLabelledWithTheirGroup)
{
    TMessageHistory h(dm);
    ASSERT_EQ(h.Search(QStringLiteral("Bob"), {}, kStart, kStart.addSecs(60)), TMessageHistory::SearchResult::Found);
    ASSERT_EQ(h.pageModel().rowCount(), 2);
    EXPECT_EQ(h.pageModel().at(0).senderName, QStringLiteral("Bob"));
    // Outside the group's own view, a group row's sender carries its group's name as a prefix,
    // both in the name field and in the HTML.
    EXPECT_EQ(h.pageModel().at(1).senderName, QStringLiteral("群[项目组]  Bob"));
    EXPECT_TRUE(h.pageModel().at(1).html.contains(QStringLiteral("群[项目组]")));
    // In the group's own view the plain sender.
    h.OpenGroupConversation(QStringLiteral("项目组"), kGroup);
    EXPECT_EQ(h.title(), QStringLiteral("  在 [项目组] 群的聊天记录"));
    ASSERT_EQ(h.pageModel().rowCount(), 1);
    EXPECT_EQ(h.pageModel().at(0).senderName, QStringLiteral("Bob"));
}

TEST_F(Search, BeginAfterEndSearchesNothing)
{
    TMessageHistory h(dm);
    h.OpenFriendConversation(QStringLiteral("Bob"), kBob);
    const QString label = h.pageLabel();
    // A begin time after the end time is refused, and the friend view, its label and its two rows
    // stay unchanged.
    EXPECT_EQ(h.Search({}, {}, kStart.addSecs(1), kStart), TMessageHistory::SearchResult::BeginAfterEnd);
    EXPECT_EQ(h.viewKind(), TMessageHistory::Kind::Friend);
    EXPECT_EQ(h.pageLabel(), label);
    EXPECT_EQ(h.pageModel().rowCount(), 2);
}

TEST_F(Search, DeletingEveryMatchKeepsTheRest)
{
    TMessageHistory h(dm);
    // The search matches Bob's one-to-one row and the group row. Deleting every match leaves four
    // one-to-one rows and the unread group row.
    ASSERT_EQ(h.Search({}, QStringLiteral("北京"), kStart, kStart.addSecs(60)), TMessageHistory::SearchResult::Found);
    ASSERT_TRUE(deleteAll(h));
    EXPECT_EQ(h.pageLabel(), QStringLiteral("第0页/共0页"));
    // Left: "价格 100%", "ab", the picture row and both unread rows.
    EXPECT_EQ(rowsOf(QStringLiteral("Tb_Talk_User")), 4);
    EXPECT_EQ(rowsOf(QStringLiteral("Tb_Talk_Group")), 1);
}

TEST_F(Search, AFailedDeleteOfEveryMatchChangesNothing)
{
    TMessageHistory h(dm);
    ASSERT_EQ(h.Search({}, QStringLiteral("北京"), kStart, kStart.addSecs(60)), TMessageHistory::SearchResult::Found);
    // The trigger aborts every delete on the group table, so any deletion that touches a group row
    // fails.
    ASSERT_TRUE(dm.connection().exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON Tb_Talk_Group "
                                                    "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
    QSignalSpy finished(&h, &TMessageHistory::deleteFinished);
    ASSERT_TRUE(h.DeleteAll());
    ASSERT_TRUE(finished.wait(10000));
    // DeleteAll still starts but reports failure. Both tables keep every row, and the page still
    // shows both matches.
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(h.pageModel().rowCount(), 2);
    EXPECT_EQ(rowsOf(QStringLiteral("Tb_Talk_User")), 5);
    EXPECT_EQ(rowsOf(QStringLiteral("Tb_Talk_Group")), 2);
}

TEST_F(Search, AFailedPageDeleteChangesNothing)
{
    TMessageHistory h(dm);
    ASSERT_EQ(h.Search({}, QStringLiteral("北京"), kStart, kStart.addSecs(60)), TMessageHistory::SearchResult::Found);
    // The group row refuses to go: the one-to-one row deleted before it must come back.
    ASSERT_TRUE(dm.connection().exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON Tb_Talk_Group "
                                                    "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
    // DeletePage runs synchronously and returns false, leaving the page and both tables as they
    // were.
    EXPECT_FALSE(h.DeletePage());
    EXPECT_EQ(contents(h), (QStringList{QStringLiteral("地址在北京路"), QStringLiteral("北京的价格")}));
    EXPECT_EQ(rowsOf(QStringLiteral("Tb_Talk_User")), 5);
    EXPECT_EQ(rowsOf(QStringLiteral("Tb_Talk_Group")), 2);
}

} // namespace
