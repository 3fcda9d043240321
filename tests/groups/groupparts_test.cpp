// SPDX-License-Identifier: GPL-3.0-or-later
// The pure parts of groups: numbers, the password check, the network list.
#include "testsupport.h"

#include "common/clock.h"
#include "common/records.h"
#include "groups/core/groupnumber.h"
#include "groups/core/grouppasswords.h"
#include "groups/core/networkgroups.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// Tests the pure group helpers without any session. MakeGroupNumber and NewGroupNumber build
// 20-character numbers from two random parts, a twelve-character time stamp and the last two
// characters of a key. CheckGroupPassword and SecretEquals decide access per level. TNetworkGroups
// parses quoted comma lists into id, name and creator triples, and tallies the answers clients
// give between begin() and end(). kTime is a fixed stamp, so the expected numbers can be written
// out whole.
const QDateTime kTime(QDate(2026, 3, 7), QTime(9, 5, 4));

TEST(GroupNumberTest, RandomPartsArePaddedOnTheRight)
{
    struct Case {
        int random;
        const char *part;
    };
    // Each random part takes three characters and is padded with zeros on the right, not the left:
    // 5 becomes 500 and 42 becomes 420. Three plus three, plus the twelve stamp characters, plus
    // two key characters, make 20.
    for (const Case c :
         {Case{0, "000"}, Case{5, "500"}, Case{7, "700"}, Case{42, "420"}, Case{100, "100"}, Case{998, "998"}}) {
        SCOPED_TRACE(c.random);
        const QString n = MakeGroupNumber(c.random, c.random, kTime, QStringLiteral("00E04C6801AB"));
        EXPECT_EQ(n, QLatin1String(c.part) + QLatin1String(c.part) + QStringLiteral("260307090504AB"));
        EXPECT_EQ(n.size(), 20);
    }
}

TEST(GroupNumberTest, EndsWithTheLastTwoCharactersOfTheKey)
{
    struct Case {
        const char *mac;
        const char *tail;
    };
    // A one-character key is filled from the left to 07, an empty key gives 00, and a braced key
    // gives its last two characters as they stand, brace included.
    for (const Case c :
         {Case{"00E04C6801AB", "AB"}, Case{"7", "07"}, Case{"", "00"}, Case{"{1234-ABCD-5678-9F}", "F}"}}) {
        SCOPED_TRACE(c.mac);
        const QString n = MakeGroupNumber(1, 23, kTime, QLatin1String(c.mac));
        EXPECT_EQ(n, QStringLiteral("100230260307090504") + QLatin1String(c.tail));
        EXPECT_EQ(n.size(), 20);
    }
}

TEST(GroupNumberTest, TwoNumbersInOneSecondDifferOnlyInTheirRandomParts)
{
    // FakeClock holds the wall time still. Both numbers then share one stamp and one key tail, and
    // only the draws can differ.
    test::FakeClock fake; // the wall time stands still
    // Each number takes two draws in order: 12 and 345 give 120345, then 678 and 9 give 678900.
    QList<int> draws{12, 345, 678, 9};
    const auto random = [&draws] { return draws.takeFirst(); };
    const QString first = NewGroupNumber(QStringLiteral("00E04C6801AB"), random);
    const QString second = NewGroupNumber(QStringLiteral("00E04C6801AB"), random);
    EXPECT_EQ(first.left(6), QStringLiteral("120345"));
    EXPECT_EQ(second.left(6), QStringLiteral("678900"));
    EXPECT_EQ(first.mid(6), second.mid(6));
    // Characters 6 to 17 are the stamp, checked against the fake clock's wall time in the same
    // yyMMddHHmmss form.
    EXPECT_EQ(first.mid(6, 12),
              QDateTime::fromMSecsSinceEpoch(qor::clock().wallMs()).toString(QStringLiteral("yyMMddHHmmss")));
    // The system generator stays within 0..998: every number has 20 characters.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(NewGroupNumber(QStringLiteral("AB")).size(), 20);
}

TEST(GroupPasswordTest, EachLevelChecksItsOwnPassword)
{
    TGroupCard card;
    card.GroupOwnPWD = QStringLiteral("owner1");
    card.GroupAdminPWD = QStringLiteral("admin2");
    struct Case {
        int level;
        const char *typed;
        bool ok;
    };
    // The owner and admin levels each need an exact match with their own password; a prefix, an
    // extension or the other level's password fails. A member passes with anything, while
    // glCancelled and a level outside the named ones always fail.
    for (const Case c : {Case{glOwner, "owner1", true}, Case{glOwner, "admin2", false}, Case{glOwner, "owner", false},
                         Case{glOwner, "owner12", false}, Case{glAdmin, "admin2", true}, Case{glAdmin, "owner1", false},
                         Case{glAdmin, "", false}, Case{glMember, "", true}, Case{glMember, "anything", true},
                         Case{glCancelled, "owner1", false}, Case{7, "", false}}) {
        SCOPED_TRACE(std::string(c.typed) + " at " + std::to_string(c.level));
        EXPECT_EQ(CheckGroupPassword(card, c.level, QLatin1String(c.typed)), c.ok);
    }
    TGroupCard open; // empty passwords: an empty field passes
    EXPECT_TRUE(CheckGroupPassword(open, glOwner, QString()));
    // A single space is not trimmed away, so it differs from the empty stored password.
    EXPECT_FALSE(CheckGroupPassword(open, glOwner, QStringLiteral(" ")));
}

TEST(GroupPasswordTest, SecretsCompareWholly)
{
    EXPECT_TRUE(SecretEquals(QStringLiteral("密码"), QStringLiteral("密码")));
    EXPECT_FALSE(SecretEquals(QStringLiteral("密码"), QStringLiteral("密碼")));
    // A trailing control character makes the strings differ, so the comparison covers the whole
    // length and does not stop at the shorter one.
    EXPECT_FALSE(SecretEquals(QStringLiteral("abc"), QStringLiteral("abc\u0001")));
    EXPECT_FALSE(SecretEquals(QStringLiteral("abc"), QString()));
    EXPECT_TRUE(SecretEquals(QString(), QString()));
}

TEST(NetworkGroupsTest, AnswersSplitIntoTriples)
{
    // Each field is quoted and followed by a comma. Names are trimmed, and a doubled quote inside
    // a field vanishes, so the second name reads 二组.
    const QList<TNetworkGroups::Triple> t = TNetworkGroups::ParseGroupList(
        QStringLiteral("\"G1\",\" 一组 \",\"甲\",\"G2\",\"二\"\"组\",\"乙\",\"G3\",\"x\","));
    ASSERT_EQ(t.size(), 2); // the incomplete third is left out
    EXPECT_EQ(t.at(0).id, QStringLiteral("G1"));
    EXPECT_EQ(t.at(0).name, QStringLiteral("一组"));
    EXPECT_EQ(t.at(0).creator, QStringLiteral("甲"));
    EXPECT_EQ(t.at(1).name, QStringLiteral("二组"));
    // A triple whose id is empty is dropped, which leaves nothing here.
    EXPECT_TRUE(TNetworkGroups::ParseGroupList(QStringLiteral("\"\",\"n\",\"c\",")).isEmpty());
    EXPECT_TRUE(TNetworkGroups::ParseGroupList(QString()).isEmpty());
}

TEST(NetworkGroupsTest, CountsEachClientOncePerGroup)
{
    TNetworkGroups list;
    // An answer before begin() is refused and counts nothing.
    EXPECT_FALSE(list.addAnswer(QStringLiteral("K1"), QStringLiteral("\"G1\",\"n\",\"c\","))); // not asked
    list.begin();
    list.addLocal(QStringLiteral("G1"), QStringLiteral("一组"), QStringLiteral("甲"));
    EXPECT_TRUE(list.addAnswer(QStringLiteral("K1"), QStringLiteral("\"G1\",\"一组\",\"甲\",\"G2\",\"二组\",\"乙\",")));
    // A second answer from the same client returns false and adds no count.
    EXPECT_FALSE(list.addAnswer(QStringLiteral("K1"), QStringLiteral("\"G1\",\"一组\",\"甲\","))); // again
    // K2 names G1 twice, once with spaces around it; after trimming, it counts once. G1 then
    // stands at 3: the local entry, K1 and K2.
    EXPECT_TRUE(
        list.addAnswer(QStringLiteral("K2"), QStringLiteral("\" G1 \",\"一组\",\"甲\",\"G1\",\"一组\",\"甲\",")));
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.rows().at(0).count, 3);
    EXPECT_EQ(list.rows().at(1).count, 1);
    // Column ColNumber shows a 1-based row number, so row index 1 reads 2, while IdRole gives that
    // row's group id.
    EXPECT_EQ(list.data(list.index(1, TNetworkGroups::ColNumber)).toString(), QStringLiteral("2"));
    EXPECT_EQ(list.data(list.index(1, TNetworkGroups::ColName)).toString(), QStringLiteral("二组"));
    EXPECT_EQ(list.data(list.index(1, TNetworkGroups::ColCreator)).toString(), QStringLiteral("乙"));
    EXPECT_EQ(list.data(list.index(0, TNetworkGroups::ColCount)).toString(), QStringLiteral("3"));
    EXPECT_EQ(list.data(list.index(1, TNetworkGroups::ColName), TNetworkGroups::IdRole).toString(),
              QStringLiteral("G2"));
    EXPECT_EQ(list.headerData(TNetworkGroups::ColCount, Qt::Horizontal).toString(), QStringLiteral("在线人数"));
    // After end() answers are refused, and the next begin() empties the rows.
    list.end();
    EXPECT_FALSE(list.addAnswer(QStringLiteral("K3"), QStringLiteral("\"G1\",\"一组\",\"甲\",")));
    list.begin();
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(NetworkGroupsTest, AListFromTheNetworkIsBounded)
{
    TNetworkGroups list;
    list.begin();
    QString text;
    for (int i = 0; i < 2 * TNetworkGroups::kMaxRows; ++i)
        text += QStringLiteral("\"G%1\",\"n\",\"c\",").arg(i);
    // The answer lists twice kMaxRows distinct groups, but only kMaxRows rows are kept.
    EXPECT_TRUE(list.addAnswer(QStringLiteral("K1"), text));
    EXPECT_TRUE(list.addAnswer(QStringLiteral("K2"), QStringLiteral("\"G0\",\"n\",\"c\",")));
    // Once the table is full, a new group is refused. K3 still counts as having answered.
    EXPECT_FALSE(list.addAnswer(QStringLiteral("K3"), QStringLiteral("\"NEW\",\"n\",\"c\",")));
    EXPECT_EQ(list.rowCount(), TNetworkGroups::kMaxRows);
    EXPECT_EQ(list.rows().first().count, 2);
    // Answers from as many clients as the roster may hold, and no more.
    const QString one = QStringLiteral("\"G1\",\"n\",\"c\",");
    // K3 was answered already and K2 named no G1. G1 therefore ends at K1 plus K4 through
    // kMaxAnswers, which is kMaxAnswers minus 2.
    for (int i = 3; i <= TNetworkGroups::kMaxAnswers; ++i)
        list.addAnswer(QStringLiteral("K%1").arg(i), one);
    // K1 named G1 too; K2 and K3 did not, and K3 has answered already.
    EXPECT_EQ(list.rows().at(1).count, TNetworkGroups::kMaxAnswers - 2);
    // K1 through kMaxAnswers have all answered, so one more client is refused.
    EXPECT_FALSE(list.addAnswer(QStringLiteral("ONE-TOO-MANY"), one));
}

} // namespace
