// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/dayhistory.h"

#include "common/datafolders.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// Tests day-history paging over a real store. The fixture opens a freshly upgraded database, and
// add() writes stored messages for a peer key. TDayHistory::loadDay reads one day's read rows for
// kMac into pages of 30, opens on the last page, and emits pageShown with the page and the page
// count. Navigation stays within 1..pageCount and does nothing at the ends. A day with no rows
// reports page zero of zero.
const QString kMac = QStringLiteral("00-11-22-33-44-55");
const QDate kDay(2024, 3, 9);

class DayHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder must exist first, then the schema is upgraded on the database file, and
        // only then is the file opened with the password.
        ASSERT_TRUE(PrepareDataFolder());
        ASSERT_TRUE(TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()));
        ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
    }

    // isSend 0 marks a message received from the peer and stores the sender "Bob"; any other value
    // stores "Me". Content goes through EncodeStored, and rows are read unless isRead is 0.
    void add(const QString &mac, const QDateTime &at, const QString &content, int isSend, int isRead = 1)
    {
        ASSERT_TRUE(dm.AddUserMessage(isSend == 0 ? QStringLiteral("Bob") : QStringLiteral("Me"),
                                      QStringLiteral("10.0.0.2"), QStringLiteral("Me"), mac, EncodeStored(content),
                                      TFontBlock(), TDateTime::fromDateTime(at), 0, isRead, isSend));
    }

    // Declared before dm, so it is constructed first and destroyed last.
    test::TempDataRoot root;
    TDMOperate dm;
};

QStringList contents(const TConversationModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.at(i).content;
    return out;
}

TEST_F(DayHistory, SixtyOneRowsMakeThreePagesOpenedOnTheLast)
{
    const QChar n = kObjectMark;
    // Sixty-one messages one minute apart from 09:00, so i = 60 lands at 10:00 and holds a
    // picture. i % 3 cycles isSend through 0, 1 and 2.
    for (int i = 0; i < 61; ++i) {
        const QString content =
            i == 60 ? QStringLiteral("图") + n + QStringLiteral("C:\\p\\x.gif") + n : QStringLiteral("m%1").arg(i);
        add(kMac, QDateTime(kDay, QTime(9, 0).addSecs(i * 60)), content, i % 3);
    }
    // These four rows must not be counted: the days on either side, another peer key, and an
    // unread row on the same day.
    add(kMac, QDateTime(kDay.addDays(-1), QTime(23, 59, 59)), QStringLiteral("yesterday"), 0);
    add(kMac, QDateTime(kDay.addDays(1), QTime(0, 0, 1)), QStringLiteral("tomorrow"), 0);
    add(QStringLiteral("other"), QDateTime(kDay, QTime(12, 0)), QStringLiteral("someone else"), 0);
    add(kMac, QDateTime(kDay, QTime(13, 0)), QStringLiteral("unread"), 0, 0);

    TDayHistory history(dm, kMac);
    history.setHtmlContext({paths::sendFaceFolder(), paths::receiveFaceFolder()});
    QSignalSpy shown(&history, &TDayHistory::pageShown);
    history.loadDay(kDay);

    // Only the 61 read kMac rows of kDay count. At 30 a page they split into 30 + 30 + 1.
    EXPECT_EQ(history.dayRows(), 61);
    EXPECT_EQ(history.pageCount(), 3);
    EXPECT_EQ(history.page(), 3);
    EXPECT_EQ(history.pageLabel(), QStringLiteral("第3页/共3页"));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.last(), (QVariantList{3, 3}));
    ASSERT_EQ(history.pageModel().rowCount(), 1);
    const TConversationRow &last = history.pageModel().at(0);
    EXPECT_TRUE(last.fromPeer); // IsSend 0
    EXPECT_EQ(last.senderName, QStringLiteral("Bob"));
    // Pictures are local: the received file, no waiting image.
    EXPECT_TRUE(last.html.contains(
        QStringLiteral("src=\"") +
        QUrl::fromLocalFile(paths::receiveFaceFolder() + QStringLiteral("x.gif")).toString(QUrl::FullyEncoded)))
        << qPrintable(last.html);
    // This is the stored time of i = 60, which is 09:00 plus 60 minutes.
    EXPECT_TRUE(last.html.contains(QStringLiteral("2024-03-09 10:00:00")));

    history.previousPage();
    EXPECT_EQ(history.page(), 2);
    EXPECT_EQ(history.pageLabel(), QStringLiteral("第2页/共3页"));
    // Page 2 holds i = 30 to 59. i = 30, 31 and 32 give isSend 0, 1 and 2, which the checks below
    // read as peer, own and notice.
    ASSERT_EQ(history.pageModel().rowCount(), 30);
    EXPECT_EQ(history.pageModel().at(0).content, QStringLiteral("m30"));
    EXPECT_EQ(history.pageModel().at(29).content, QStringLiteral("m59"));
    EXPECT_TRUE(history.pageModel().at(0).fromPeer);  // IsSend 0
    EXPECT_FALSE(history.pageModel().at(1).fromPeer); // IsSend 1: own
    EXPECT_FALSE(history.pageModel().at(1).notice);
    EXPECT_TRUE(history.pageModel().at(2).notice); // IsSend 2
    // Notices are rendered in grey.
    EXPECT_TRUE(history.pageModel().at(2).html.contains(QStringLiteral("color:#545454")));

    history.firstPage();
    EXPECT_EQ(history.page(), 1);
    EXPECT_EQ(contents(history.pageModel()).first(), QStringLiteral("m0"));
    // On page 1, previousPage and firstPage move nowhere and emit no pageShown.
    const int shownBefore = int(shown.count());
    history.previousPage();
    history.firstPage();
    EXPECT_EQ(history.page(), 1);
    EXPECT_EQ(shown.count(), shownBefore); // nothing to move to
    history.nextPage();
    EXPECT_EQ(history.page(), 2);
    history.lastPage();
    EXPECT_EQ(history.page(), 3);
    // Moving past the last page, or asking for pages 4 and 0 outside 1..3, is ignored, which
    // leaves page 3 with its single row.
    history.nextPage();
    history.showPage(4);
    history.showPage(0);
    EXPECT_EQ(history.page(), 3);
    EXPECT_EQ(history.pageModel().rowCount(), 1);

    // Loading another day replaces all pages.
    history.loadDay(kDay.addDays(-1));
    EXPECT_EQ(history.pageLabel(), QStringLiteral("第1页/共1页"));
    EXPECT_EQ(contents(history.pageModel()), QStringList{QStringLiteral("yesterday")});
}

TEST_F(DayHistory, AnEmptyDayShowsPageZeroOfZero)
{
    add(kMac, QDateTime(kDay, QTime(9, 0)), QStringLiteral("m"), 0);
    TDayHistory history(dm, kMac);
    history.loadDay(kDay);
    ASSERT_EQ(history.pageModel().rowCount(), 1);

    // Five days later there are no rows. The earlier day's row is cleared, and the page, the page
    // count and navigation all stay at 0.
    history.loadDay(kDay.addDays(5));
    EXPECT_EQ(history.pageLabel(), QStringLiteral("第0页/共0页"));
    EXPECT_EQ(history.pageCount(), 0);
    EXPECT_EQ(history.pageModel().rowCount(), 0);
    history.lastPage();
    history.nextPage();
    EXPECT_EQ(history.page(), 0);
}

} // namespace
