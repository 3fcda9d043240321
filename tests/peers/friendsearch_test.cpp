#include "peers/core/friendsearch.h"

#include <gtest/gtest.h>

using namespace qor;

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

    EXPECT_EQ(searchQuery(QStringLiteral("zs张a")), QStringLiteral("ZS张A"));
    EXPECT_TRUE(matchesTextOrInitials(QStringLiteral("李四"), QStringLiteral("LS")));
    EXPECT_FALSE(matchesTextOrInitials(QString(), QStringLiteral("LS")));
}
