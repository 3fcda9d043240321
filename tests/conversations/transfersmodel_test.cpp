// SPDX-License-Identifier: GPL-3.0-or-later
// Speed and time left of the transfers model, on a clock the test moves.
#include "testsupport.h"

#include "conversations/core/transfersmodel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qor;

TEST(TransfersModel, RateAndTimeLeftFollowAtASanePace)
{
    test::FakeClock clock;
    TTransfersModel m;
    const int id = m.begin(QStringLiteral("K"), QStringLiteral("a.bin"), TTransfersModel::Direction::Send);
    constexpr qint64 MiB = 1 << 20;
    m.setSize(id, 10 * MiB);
    QSignalSpy changed(&m, &TTransfersModel::dataChanged);
    struct Step {
        qint64 afterMs;
        qint64 moved;
        bool shown; // rate, time left and views updated
        qint64 rate;
        qint64 secondsLeft;
    };
    const Step steps[] = {
        {100, 100 * 1024, false, 0, -1},                // too soon: only the count moves
        {400, 1 * MiB, true, 2 * MiB, 5},               // 1 MiB in 0.5 s; 9 MiB left
        {1000, 3 * MiB, true, 2 * MiB, 4},              // 2 MiB in 1 s; 7 MiB left
        {1000, 3 * MiB, true, 1 * MiB, 7},              // a stalled second halves it
        {10, 10 * MiB, true, (MiB + 700 * MiB) / 2, 0}, // the last byte shows at once
    };
    int shown = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.moved);
        clock.advance(s.afterMs);
        EXPECT_EQ(m.progress(id, s.moved), s.shown);
        shown += s.shown ? 1 : 0;
        const TTransfersModel::Row *r = m.find(id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->received, s.moved);
        EXPECT_EQ(r->rate, s.rate);
        EXPECT_EQ(r->secondsLeft, s.secondsLeft);
        EXPECT_EQ(m.data(m.index(0), TTransfersModel::SecondsLeftRole).toLongLong(), s.secondsLeft);
        EXPECT_EQ(changed.size(), shown);
    }
    EXPECT_EQ(m.find(id + 1), nullptr);
    EXPECT_FALSE(m.progress(id + 1, 1));

    // Without a size there is a speed but no time left.
    const int open = m.begin(QStringLiteral("K"), QStringLiteral("b"), TTransfersModel::Direction::Receive);
    clock.advance(1000);
    EXPECT_TRUE(m.progress(open, 3 * MiB));
    EXPECT_EQ(m.find(open)->rate, 3 * MiB);
    EXPECT_EQ(m.find(open)->secondsLeft, -1);
}

TEST(TransfersModel, RateText)
{
    struct Case {
        qint64 rate, secondsLeft;
        const char *text;
    };
    const Case cases[] = {
        {0, -1, "0K/s"},
        {512 * 1024, 65, "512K/s 剩余 01:05"},
        {1310720, 3723, "1.25M/s 剩余 1:02:03"},
        {2 << 20, 0, "2.00M/s 剩余 00:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TTransfersModel::rateText(c.rate, c.secondsLeft).toStdString(), c.text);
}
