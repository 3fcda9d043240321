// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/core/historytree.h"

#include "historyfixture.h"

using namespace qor;
using qor::test::HistoryStore;

namespace {

using HistoryTree = HistoryStore;

// Checks how THistoryTree::load turns the store's user and group cards into the history navigation
// tree. Friends go into folders by department, folders and friends are sorted, and live and
// deleted groups are listed apart. find looks up a node by its key or a group by its name. The
// card helper fills every field a saved user needs, with head image "5" unless another is given.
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
    // The department is trimmed, so " Sales " joins the same folder as "Sales".
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("M1"), QStringLiteral("amy"), QStringLiteral(" Sales ")), {}, false));
    // With no department this card goes to the ungrouped folder, which is listed after the named
    // ones. Its head "99" lies above the accepted range.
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
    // Named folders sort by name, with the ungrouped folder last. Friends inside a folder sort by
    // name, so amy comes before zed.
    EXPECT_EQ(folders, (QStringList{QStringLiteral("Admin"), QStringLiteral("Sales"), QStringLiteral("未分组")}));
    ASSERT_EQ(tree.folders.at(1).friends.size(), 2);
    EXPECT_EQ(tree.folders.at(1).friends.at(0).text, QStringLiteral("amy"));
    EXPECT_EQ(tree.folders.at(1).friends.at(1).text, QStringLiteral("zed"));
    EXPECT_EQ(tree.folders.at(1).friends.at(0).image, 5);
    // A head that is not a number, or one above 72, falls back to image 2.
    EXPECT_EQ(tree.folders.at(0).friends.at(0).image, 2); // not a number
    EXPECT_EQ(tree.folders.at(2).friends.at(0).image, 2); // above 72
    ASSERT_EQ(tree.groups.size(), 1);
    EXPECT_EQ(tree.groups.at(0).text, QStringLiteral("项目组"));
    ASSERT_EQ(tree.deleted.size(), 1);
    EXPECT_EQ(tree.deleted.at(0).key, QStringLiteral("G2"));
    // Key lookup ignores case, so "m2" finds "M2". A group is also found by its name, and an
    // unknown text gives nullptr.
    EXPECT_EQ(tree.find(QStringLiteral("m2"))->name, QStringLiteral("bo(b)"));
    EXPECT_EQ(tree.find(QStringLiteral("项目组"))->key, QStringLiteral("G1"));
    EXPECT_EQ(tree.find(QStringLiteral("nobody")), nullptr);
}

TEST_F(HistoryTree, NodesShowNamesAndTheKeyOnlyWhereNoNameIsKnown)
{
    // Two colleagues of one name are both listed; a card or group with a blank name shows its key.
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("M1"), QStringLiteral("amy"), QStringLiteral("Sales")), {}, false));
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("M2"), QStringLiteral("amy"), QStringLiteral("Sales")), {}, false));
    // A name of only a space counts as blank, so this node shows its key instead.
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("M3"), QStringLiteral(" "), QStringLiteral("Sales")), {}, false));
    TGroupCard g;
    g.GroupID = QStringLiteral("G7");
    g.CreateComputer = g.CreateName = g.EditComputer = QStringLiteral("pc");
    g.GroupOwnPWD = g.GroupAdminPWD = QStringLiteral("1");
    // The group is saved with no GroupName, so its node text falls back to its ID.
    ASSERT_TRUE(dm.SaveGroup(g));

    THistoryTree tree;
    ASSERT_TRUE(THistoryTree::load(dm, tree));
    ASSERT_EQ(tree.folders.size(), 1);
    QStringList texts, keys;
    for (const THistoryNode &n : tree.folders.at(0).friends) {
        texts << n.text;
        keys << n.key;
    }
    // Both lists are sorted before comparing because the order of the two equal names is not
    // asserted. The case-sensitive sort puts "M3" before "amy".
    texts.sort();
    keys.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("M3"), QStringLiteral("amy"), QStringLiteral("amy")}));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")}));
    ASSERT_EQ(tree.groups.size(), 1);
    EXPECT_EQ(tree.groups.at(0).text, QStringLiteral("G7"));
}

} // namespace
