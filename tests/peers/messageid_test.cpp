// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/messageid.h"

#include <gtest/gtest.h>
#include <iterator>
#include <vector>

using namespace qor;

TEST(MessageIdCounter, SeedIsTheTimeOfDayAsDigits)
{
    EXPECT_EQ(MessageIdCounter::seedFromTime(QTime(13, 5, 7, 42)), 130507042);
    EXPECT_EQ(MessageIdCounter::seedFromTime(QTime(0, 0, 0, 7)), 7);
    EXPECT_EQ(MessageIdCounter::seedFromTime(QTime(23, 59, 59, 999)), 235959999);

    const qint32 low = MessageIdCounter::seedFromTime(QTime::currentTime());
    const qint32 seeded = MessageIdCounter().current();
    const qint32 high = MessageIdCounter::seedFromTime(QTime::currentTime());
    if (high >= low) { // not across midnight
        EXPECT_TRUE(seeded >= low && seeded <= high) << low << " " << seeded << " " << high;
    }
}

// next() adds one up to 88888889; after that, as for any larger id such as 235959999, it restarts
// at 1. Zero goes to 1.
TEST(MessageIdCounter, AdvancesAndWraps)
{
    const struct {
        qint32 id, next;
    } cases[] = {{0, 1}, {1, 2}, {88888887, 88888888}, {88888888, 88888889}, {88888889, 1}, {235959999, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(MessageIdCounter::next(c.id), c.next) << c.id;

    MessageIdCounter counter(88888888);
    qint32 seen[4];
    for (qint32 &id : seen) {
        id = counter.current();
        counter.advance();
    }
    EXPECT_EQ(std::vector<qint32>(std::begin(seen), std::end(seen)), (std::vector<qint32>{88888888, 88888889, 1, 2}));
}
