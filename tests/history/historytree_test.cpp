#include "history/core/historytree.h"

#include "historyfixture.h"

using namespace qor;
using qor::test::HistoryStore;

namespace {

using HistoryTree = HistoryStore;

TUserCard card(const QString &mac, const QString &name, const QString &group, const QString &head = QStringLiteral("5"))
{
    TUserCard c;
    c.UserMac = mac;
    c.UserName = name;
    c.UserGroup = group;
    c.UserHead = head;
    c.UserIP = QStringLiteral("10.0.0.9");
    c.UserPCName = QStringLiteral("pc");
    return c;
}

TEST_F(HistoryTree, FriendsByGroupSortedAndGroupsBySection)
{
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("M3"), QStringLiteral("zed"), QStringLiteral("Sales")), {}, false));
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("M1"), QStringLiteral("amy"), QStringLiteral(" Sales ")), {}, false));
    ASSERT_TRUE(
        dm.SaveUser(card(QStringLiteral("M2"), QStringLiteral("bo(b)"), QString(), QStringLiteral("99")), {}, false));
    ASSERT_TRUE(dm.SaveUser(
        card(QStringLiteral("M4"), QStringLiteral("cy"), QStringLiteral("Admin"), QStringLiteral("x")), {}, false));
    TGroupCard live, gone;
    live.GroupID = QStringLiteral("G1");
    live.GroupName = QStringLiteral("项目组");
    gone.GroupID = QStringLiteral("G2");
    gone.GroupName = QStringLiteral("旧组");
    for (TGroupCard *g : {&live, &gone}) {
        g->CreateComputer = g->CreateName = g->EditComputer = QStringLiteral("pc");
        g->GroupOwnPWD = g->GroupAdminPWD = QStringLiteral("1");
        ASSERT_TRUE(dm.SaveGroup(*g));
    }
    ASSERT_TRUE(dm.MarkGroupDeleted(QStringLiteral("G2")));

    THistoryTree tree;
    ASSERT_TRUE(THistoryTree::load(dm, tree));
    QStringList folders;
    for (const THistoryFolder &f : tree.folders)
        folders << f.name;
    EXPECT_EQ(folders, (QStringList{QStringLiteral("Admin"), QStringLiteral("Sales"), QStringLiteral("未分组")}));
    ASSERT_EQ(tree.folders.at(1).friends.size(), 2);
    EXPECT_EQ(tree.folders.at(1).friends.at(0).text, QStringLiteral("amy(M1)"));
    EXPECT_EQ(tree.folders.at(1).friends.at(1).text, QStringLiteral("zed(M3)"));
    EXPECT_EQ(tree.folders.at(1).friends.at(0).image, 5);
    EXPECT_EQ(tree.folders.at(0).friends.at(0).image, 2); // not a number
    EXPECT_EQ(tree.folders.at(2).friends.at(0).image, 2); // above 72
    ASSERT_EQ(tree.groups.size(), 1);
    EXPECT_EQ(tree.groups.at(0).text, QStringLiteral("项目组(G1)"));
    ASSERT_EQ(tree.deleted.size(), 1);
    EXPECT_EQ(tree.deleted.at(0).key, QStringLiteral("G2"));
    EXPECT_EQ(tree.find(QStringLiteral("m2"))->name, QStringLiteral("bo(b)"));
    EXPECT_EQ(tree.find(QStringLiteral("项目组"))->key, QStringLiteral("G1"));
    EXPECT_EQ(tree.find(QStringLiteral("nobody")), nullptr);
}

TEST(NodeText, SplitsAtTheLastParentheses)
{
    struct Case {
        QString text;
        bool ok;
        QString name, key;
    };
    const Case cases[] = {
        {QStringLiteral("bo(b)(00AA)"), true, QStringLiteral("bo(b)"), QStringLiteral("00AA")},
        {QStringLiteral("amy(M1)"), true, QStringLiteral("amy"), QStringLiteral("M1")},
        {QStringLiteral("----------------------"), false, {}, {}},
        {QStringLiteral("a)b("), false, {}, {}},
    };
    for (const Case &c : cases) {
        QString name, key;
        EXPECT_EQ(SplitNodeText(c.text, name, key), c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(key, c.key);
        }
    }
}

} // namespace
