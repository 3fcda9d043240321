// SPDX-License-Identifier: GPL-3.0-or-later
// Faults mended in the store, each pinned.
#include "store_fixture.h"

#include <QLoggingCategory>
#include <QMutex>

using namespace qor;

namespace {

// Captures what the store logs while it lives.
class StoreLogCapture {
public:
    // Clears the shared list and installs the capture handler, keeping the previous handler so the
    // destructor can restore it. Because the list is static, only one capture should be alive at a
    // time.
    StoreLogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&StoreLogCapture::handler);
    }
    ~StoreLogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
    {
        // Keeps only messages from the qor.store category that pass the type check. Other messages
        // are dropped here and are not passed to the previous handler.
        if (type >= QtWarningMsg && ctx.category && qstrcmp(ctx.category, "qor.store") == 0)
            s_lines << msg;
    }
    // Static because Qt calls the handler through a plain function pointer that cannot carry an
    // instance.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// A narrower time range of the same content search gives the narrower result,
// even when the two ranges differ only in the sixth significant digit.
TEST_F(StoreTest, ContentSearchCacheKeysOnTheExactRange)
{
    const double day = 45000;
    // Turns a clock time into a day fraction. For example, 9:30 is 570 minutes, so at(9, 30) gives
    // 45000 + 570/1440 ≈ 45000.395833.
    const auto at = [day](int h, int m) { return TDateTime(day + (h * 60 + m) / 1440.0); };
    ASSERT_TRUE(dm.AddUserMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("n"), QStringLiteral("AA"),
                                  QStringLiteral("$41"), TFontBlock(), at(9, 30), 0, 1, 0));
    ASSERT_TRUE(dm.AddGroupMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("n"), QStringLiteral("G"),
                                   QStringLiteral("$41"), TFontBlock(), at(12, 0), 0, 1, 0));
    struct Case {
        int fromHour;
        int count;
    };
    // From 9:00 both messages match; from 10:00 only the group message at 12:00 does. Running 9:00
    // again shows the cache does not return the 10:00 result.
    for (const Case c : {Case{9, 2}, Case{10, 1}, Case{9, 2}}) {
        SCOPED_TRACE(c.fromHour);
        const THistoryFilter f = THistoryFilter::fromTexts({}, {}, at(c.fromHour, 0), at(17, 0), QStringLiteral("$41"));
        int count = -1;
        ASSERT_TRUE(dm.CountSearchResults(f, count));
        EXPECT_EQ(count, c.count);
        QList<TStoredMessage> rows;
        ASSERT_TRUE(dm.GetSearchPage(f, 10, 0, rows));
        EXPECT_EQ(rows.size(), c.count);
    }
}

// A row written without IsSend is a received message.
TEST_F(StoreTest, IsSendDefaultsToReceived)
{
    // Both inserts leave out IsSend, so the column's default decides its value.
    ASSERT_TRUE(dm.connection().exec(
        QStringLiteral("insert into Tb_Talk_User(ID,MAC,UserName,FontColor,FontSize,FontName,FontStyle,SendName,"
                       "SendIP,IsRead,IsPicture) values(1,'M','u',0,9,'f',0,'s','ip',1,0)")));
    ASSERT_TRUE(dm.connection().exec(
        QStringLiteral("insert into Tb_Talk_Group(ID,GroupID,GroupName,FontColor,FontSize,FontName,FontStyle,SendName,"
                       "SendIP,IsRead,IsPicture) values(2,'G','g',0,9,'f',0,'s','ip',1,0)")));
    QVariant v;
    ASSERT_TRUE(dm.connection().scalar(
        QStringLiteral("select (select IsSend from Tb_Talk_User) || (select IsSend from Tb_Talk_Group)"), {}, v));
    EXPECT_EQ(v.toString(), QStringLiteral("00"));
}

// Every failing statement reports the engine's message under "qor.store".
TEST_F(StoreTest, FailingStatementsLogTheEnginesMessage)
{
    struct Case {
        const char *what;
        std::function<bool()> call;
        const char *engineSays;
    };
    TGroupCard g = group(QStringLiteral("G1"), QStringLiteral("组"));
    g.GroupOwnPWD = QStringLiteral("12345678901"); // over 10 characters
    // The closed-store case runs last because it closes the store, and the earlier cases need it
    // open.
    const Case cases[] = {
        {"rule broken", [&] { return dm.SaveGroup(g); }, "constraint failed"},
        {"bad statement", [&] { return dm.connection().exec(QStringLiteral("select nope from nowhere")); },
         "no such table"},
        {"wrong binds",
         [&] {
             // One placeholder with two bound values must fail with a parameter error.
             return dm.connection().exec(QStringLiteral("select ?"), {1, 2});
         },
         "parameter"},
        {"closed store",
         [&] {
             dm.CloseDatabase();
             return dm.SaveWindowLayout(QStringLiteral("1,2"));
         },
         "not open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case clears the list, so the first line belongs to this call
        // alone.
        StoreLogCapture log;
        EXPECT_FALSE(c.call());
        ASSERT_FALSE(log.lines().isEmpty());
        EXPECT_TRUE(log.lines().first().contains(QLatin1String(c.engineSays))) << log.lines().first().toStdString();
    }
}
