// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/friendsearch.h"
#include "session/contactsearch.h"

#include <gtest/gtest.h>

using namespace qor;

// Each field matches by text or by initials, case-insensitively. "fb" matches inside YFB and
// "Pc01" matches inside dev-pc01. Initials never combine across fields ("ZSY") and must keep their
// order ("SZ"). An empty query matches nothing.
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

    // Latin letters are uppercased and Chinese is kept, so "zs张a" becomes "ZS张A".
    EXPECT_EQ(searchQuery(QStringLiteral("zs张a")), QStringLiteral("ZS张A"));
    EXPECT_TRUE(matchesTextOrInitials(QStringLiteral("李四"), QStringLiteral("LS")));
    // Empty text never matches, even for a non-empty query.
    EXPECT_FALSE(matchesTextOrInitials(QString(), QStringLiteral("LS")));
}

namespace {

// Builds a contact with only the fields used in the search.
TLinkman contact(int empId, const QString &name, const QString &group, const QString &subGroup, const QString &phones)
{
    TLinkman c;
    c.empId = empId;
    c.name = name;
    c.group = group;
    c.subGroup = subGroup;
    c.phones = phones;
    return c;
}

} // namespace

TEST(FriendSearch, ContactsFollowFriendsAfterASeparator)
{
    TUserCard zhang;
    zhang.UserName = QStringLiteral("张三");
    zhang.UserGroup = QStringLiteral("研发部");
    zhang.UserPCName = QStringLiteral("dev-pc01");
    zhang.UserMac = QStringLiteral("AABBCCDDEEFF");
    const QList<TLinkman> book{
        contact(7, QStringLiteral("张山"), QStringLiteral("客户"), QStringLiteral("北京"),
                QStringLiteral("13800001111,1,")),
        contact(8, QStringLiteral("王五"), QStringLiteral("供应商"), QStringLiteral("上海"),
                QStringLiteral("021555,0,8899,1,")),
    };
    // A friend row carries name, group, a label, computer name, MAC and id 0.
    const TSearchRow friendRow{zhang.UserName,    zhang.UserGroup, QStringLiteral("好 友"),
                               zhang.UserPCName,  zhang.UserMac,   0,
                               TSearchRow::Friend};
    const TSearchRow separator{QStringLiteral("--"), {}, {}, {}, {}, 0, TSearchRow::Separator};
    const auto contactRow = [&](int i) {
        const TLinkman &c = book.at(i);
        return TSearchRow{c.name, c.group, QStringLiteral("联系人"), c.subGroup, {}, c.empId, TSearchRow::Contact};
    };
    // Friend rows come first. A separator appears only when friends and contacts both match.
    // Contacts match by name, group, subgroup or part of a phone number; "ZS" hits both 张三 and 张山
    // by initials.
    const struct {
        const char *query;
        QList<TSearchRow> rows;
    } cases[] = {
        {"ZS", {friendRow, separator, contactRow(0)}}, // 张三 and 张山
        {"zs", {friendRow, separator, contactRow(0)}},
        {"张三", {friendRow}},
        {"KH", {contactRow(0)}}, // 客户: no friend row, so no separator
        {"sh", {contactRow(1)}}, // 上海
        {"8899", {contactRow(1)}},
        {"1380000", {contactRow(0)}},
        {",", {}}, // the list's separators are not part of a number
        {"", {}},
        {"QQ", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        // The whole list is compared, so row order and separator placement are checked too.
        EXPECT_EQ(SearchFriendsAndContacts({zhang}, book, QString::fromUtf8(c.query)), c.rows);
    }
}
