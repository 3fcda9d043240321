// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/tdatetime.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using qor::TDateTime;

TEST(TDateTime, KnownPointsRoundTrip)
{
    struct Case {
        double days;
        const char *text;
    };
    // Whole days count from 1899-12-30 at midnight and the fraction is the time of day, so 2.5 is
    // two days later at noon. Each case is checked in both directions: value to text, then text
    // back to value.
    const Case cases[] = {
        {0.0, "1899-12-30 00:00:00"},      {1.0, "1899-12-31 00:00:00"}, {2.5, "1900-01-01 12:00:00"},
        {-1.25, "1899-12-29 06:00:00"}, // before the epoch the fraction still counts forwards
        {45000.75, "2023-03-15 18:00:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TDateTime(c.days).toText(), QString::fromLatin1(c.text));
        bool ok = false;
        // EXPECT_DOUBLE_EQ allows last-place rounding when the day fraction is rebuilt from hours,
        // minutes and seconds.
        EXPECT_DOUBLE_EQ(TDateTime::fromText(QString::fromLatin1(c.text), &ok).value, c.days);
        EXPECT_TRUE(ok);
    }
}

TEST(TDateTime, BadTextAndAbsurdValues)
{
    bool ok = true;
    // ok starts true so that the call is seen to clear it. Month 13 gives the zero value.
    EXPECT_TRUE(TDateTime::fromText(QStringLiteral("2023-13-01 00:00:00"), &ok).isZero());
    EXPECT_FALSE(ok);
    // A huge value and NaN name no date, so both give empty text rather than garbage.
    EXPECT_TRUE(TDateTime(1e300).toText().isEmpty());
    EXPECT_TRUE(TDateTime(std::numeric_limits<double>::quiet_NaN()).toText().isEmpty());
}

TEST(TDateTime, NowMatchesClockToTheSecond)
{
    const QDateTime before = QDateTime::currentDateTime();
    const TDateTime now = TDateTime::now();
    // One second of slack covers the clock ticking between the two reads.
    EXPECT_LE(qAbs(now.toDateTime().secsTo(before)), 1);
}

TEST(TDateTime, NowFollowsTheClockSeam)
{
    qor::test::FakeClock fake;
    const TDateTime start = TDateTime::now();
    // 86,400,000 + 3,600,000 ms is 1 + 1/24 days. Comparing as text checks the result to the
    // second.
    fake.advance(86'400'000 + 3'600'000); // a day and an hour
    EXPECT_EQ(TDateTime::now().toText(), TDateTime(start.value + 1.0 + 1.0 / 24).toText());
}
