/*
 * Checks that Chinese text turns into uppercase pinyin initials, with ASCII kept as is and
 * full-width symbols and characters without a reading dropped. Also checks that friend search
 * matches a query against a card's name, group or computer name, either as text or as those
 * initials, ignoring letter case.
 */
#include "peers/core/friendsearch.h"
#include "peers/core/pinyin.h"

#include <gtest/gtest.h>

using namespace qor;

TEST(Pinyin, Initials)
{
    const struct {
        QString text, initials;
    } cases[] = {
        {QStringLiteral("张三"), QStringLiteral("ZS")},
        {QStringLiteral("单田芳"), QStringLiteral("STF")}, // surname reading at the start
        {QStringLiteral("简单"), QStringLiteral("JD")},    // ordinary reading inside
        {QStringLiteral("曾国藩"), QStringLiteral("ZGF")},
        {QStringLiteral("爱欧"), QStringLiteral("AO")}, // readings starting with a toned vowel
        {QStringLiteral("Tom张三"), QStringLiteral("TomZS")},
        {QStringLiteral("dev-pc 01"), QStringLiteral("dev-pc 01")},
        {QStringLiteral("张，三·（Ａ）"), QStringLiteral("ZS")}, // full-width symbols have no initial
        {QStringLiteral("研发部") + QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("YFB")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pinyinInitials(c.text), c.initials) << c.text.toStdString();
    // Served from the cache the second time.
    EXPECT_EQ(pinyinInitials(QStringLiteral("张三")), QStringLiteral("ZS"));
}

// Queries match a contiguous part of the text or the initials in any letter case: "fb" lies inside
// YFB and "Pc01" inside dev-pc01. "SZ" and "三张" reverse the order, and "ZSY" is longer than ZS, so
// those fail.
TEST(FriendSearch, MatchesNameGroupAndComputerNameOrTheirInitials)
{
    TUserCard zhang;
    zhang.UserName = QStringLiteral("张三");
    zhang.UserGroup = QStringLiteral("研发部");
    zhang.UserPCName = QStringLiteral("dev-pc01");
    zhang.UserMac = QStringLiteral("AABBCCDDEEFF");
    zhang.UserSign = QStringLiteral("LS");

    const struct {
        const char *query;
        bool hit;
    } cases[] = {
        {"ZS", true},    {"zs", true},  {"Z", true},    {"张", true},  {"张三", true},
        {"YFB", true},   {"fb", true},  {"研发", true}, {"DEV", true}, {"Pc01", true},
        {"", false},     {"LS", false}, {"ZSY", false}, {"李", false}, {"AABB", false}, // MAC and sign not searched
        {"三张", false}, {"SZ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(matchesFriendSearch(zhang, QString::fromUtf8(c.query)), c.hit) << c.query;

    // searchQuery upper-cases Latin letters and leaves Chinese alone; empty text matches no query.
    EXPECT_EQ(searchQuery(QStringLiteral("zs张a")), QStringLiteral("ZS张A"));
    EXPECT_TRUE(matchesTextOrInitials(QStringLiteral("李四"), QStringLiteral("LS")));
    EXPECT_FALSE(matchesTextOrInitials(QString(), QStringLiteral("LS")));
}
