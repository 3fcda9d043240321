// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_fixture.h"

using namespace qor;

namespace {
// Writes one user message with fixed sender fields and font. Only the key, content, read flag and
// time vary, and the time defaults to day 45000.
bool addUser(TDMOperate &dm, const QString &mac, const QString &content, int isRead = 1, TDateTime t = TDateTime(45000))
{
    return dm.AddUserMessage(QStringLiteral("我"), QStringLiteral("10.0.0.1"), QStringLiteral("你"), mac, content,
                             TFontBlock(), t, 0, isRead, 1);
}
// The group counterpart of addUser, with the same fixed fields and defaults.
bool addGroup(TDMOperate &dm, const QString &id, const QString &content, int isRead = 1, TDateTime t = TDateTime(45000))
{
    return dm.AddGroupMessage(QStringLiteral("我"), QStringLiteral("10.0.0.1"), QStringLiteral("群"), id, content,
                              TFontBlock(), t, 0, isRead, 1);
}
} // namespace

// Ids come from one counter shared by the user and group logs. A second store opened on the same
// file continues after the largest id found in either log.
TEST_F(StoreTest, MessageIdsAreSharedByBothLogsAndContinueAfterRestart)
{
    // NextMessageId hands out 1 and advances the counter, so the next three inserts take 2, 3 and
    // 4 across both tables.
    EXPECT_EQ(dm.NextMessageId(), 1);                                     // both logs empty
    ASSERT_TRUE(addUser(dm, QStringLiteral("M1"), QStringLiteral("a")));  // 2
    ASSERT_TRUE(addGroup(dm, QStringLiteral("G1"), QStringLiteral("b"))); // 3
    ASSERT_TRUE(addUser(dm, QStringLiteral("M1"), QStringLiteral("c")));  // 4

    // The second store reads the largest id, 4, from both logs while the first is still open. Its
    // first insert therefore gets 5.
    TDMOperate second; // a new run reads the largest id of both logs once
    ASSERT_TRUE(second.OpenDatabase(dbPath(), databasePassword()));
    ASSERT_TRUE(addGroup(second, QStringLiteral("G1"), QStringLiteral("d")));
    QList<TStoredMessage> rows;
    ASSERT_TRUE(second.GetGroupHistory({}, rows));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).ID, 3);
    // Group history holds ids 3 and 5 in ascending order; the user rows 2 and 4 are not part of
    // it.
    EXPECT_EQ(rows.at(1).ID, 5);
}

TEST_F(StoreTest, MessageRowsHoldWhatWasWritten)
{
    TFontBlock font;
    font.colour = 0x0000FF;
    font.size = 12;
    font.name = QStringLiteral("楷体");
    font.bold = font.underline = true;
    const TDateTime when = TDateTime::fromText(QStringLiteral("2024-05-06 07:08:09"));
    // A message with an empty MAC is refused, and the row count below shows nothing was written.
    EXPECT_FALSE(dm.AddUserMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("a"), QString(),
                                   QStringLiteral("x"), font, when, 0, 0, 0));
    EXPECT_EQ(rowCount(QStringLiteral("Tb_Talk_User")), 0);
    // The quote and percent sign in the sender and content show that the values are bound as
    // parameters and read back unchanged.
    ASSERT_TRUE(dm.AddUserMessage(QStringLiteral("O'Brien"), QStringLiteral("10.1.1.1"), QStringLiteral("a"),
                                  QStringLiteral("ABCDEF012345"), QStringLiteral("$61'%"), font, when, 0, 0, 0));
    // A group message may have an empty group key.
    EXPECT_TRUE(dm.AddGroupMessage(QStringLiteral("s"), QStringLiteral("ip"), QString(), QString(), QStringLiteral("x"),
                                   font, when, 0, 0, 0));
    QList<TStoredMessage> rows;
    ASSERT_TRUE(dm.GetUnreadUserMessages(QStringLiteral("ABCDEF012345"), rows));
    ASSERT_EQ(rows.size(), 1);
    const TStoredMessage &m = rows.first();
    EXPECT_EQ(m.key, QStringLiteral("ABCDEF012345"));
    EXPECT_EQ(m.name, QStringLiteral("a"));
    EXPECT_EQ(m.SendName, QStringLiteral("O'Brien"));
    EXPECT_EQ(m.SendIP, QStringLiteral("10.1.1.1"));
    EXPECT_EQ(m.SendMsg, QStringLiteral("$61'%"));
    // style() folds the bold and underline flags set above into 5.
    EXPECT_EQ(m.font.style(), 5);
    // The colour set as 0x0000FF reads back as the same number, 0xFF.
    EXPECT_EQ(m.font.colour, 0xFF);
    EXPECT_EQ(m.font.size, 12);
    EXPECT_EQ(m.font.name, QStringLiteral("楷体"));
    EXPECT_EQ(m.SendDate, when);
    // The date round-trips to the second through both the value and its text form.
    EXPECT_EQ(m.SendDate.toText(), QStringLiteral("2024-05-06 07:08:09"));
    EXPECT_EQ(m.IsRead, 0);
    EXPECT_EQ(m.IsPicture, 0);
    EXPECT_EQ(m.IsSend, 0);
    EXPECT_FALSE(m.isGroup);
    // Only one group row exists, so the empty key returns it however the empty key is matched.
    ASSERT_TRUE(dm.GetUnreadGroupMessages(QString(), rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.first().isGroup);
    EXPECT_EQ(rows.first().key, QString());
}

// An empty key lists the unread rows of every conversation, oldest first. Marking one conversation
// as read leaves the others unread.
TEST_F(StoreTest, UnreadMessagesOldestFirstAndMarkedReadPerConversation)
{
    ASSERT_TRUE(addUser(dm, QStringLiteral("B"), QStringLiteral("1"), 0));
    ASSERT_TRUE(addUser(dm, QStringLiteral("A"), QStringLiteral("2"), 0));
    ASSERT_TRUE(addUser(dm, QStringLiteral("B"), QStringLiteral("3"), 1));
    ASSERT_TRUE(addUser(dm, QStringLiteral("B"), QStringLiteral("4"), 0));
    QList<TStoredMessage> rows;
    ASSERT_TRUE(dm.GetUnreadUserMessages(QString(), rows));
    QStringList seen;
    for (const TStoredMessage &m : rows)
        seen << m.SendMsg;
    // Message "3" was stored as read, so only 1, 2 and 4 are listed, in insertion order.
    EXPECT_EQ(seen, (QStringList{"1", "2", "4"}));
    // Only B's rows are marked, so A's message "2" is the one still unread.
    ASSERT_TRUE(dm.MarkUserMessagesRead(QStringLiteral("B")));
    ASSERT_TRUE(dm.GetUnreadUserMessages(QString(), rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().key, QStringLiteral("A"));

    ASSERT_TRUE(addGroup(dm, QStringLiteral("G"), QStringLiteral("g"), 0));
    ASSERT_TRUE(dm.GetUnreadGroupMessages(QStringLiteral("G"), rows));
    EXPECT_EQ(rows.size(), 1);
    ASSERT_TRUE(dm.MarkGroupMessagesRead(QStringLiteral("G")));
    ASSERT_TRUE(dm.GetUnreadGroupMessages(QString(), rows));
    EXPECT_TRUE(rows.isEmpty());
}

// Saves a self card and another card, updates the other, then moves the self mark. Each invalid
// save must fail without changing the stored row.
TEST_F(StoreTest, SaveUserInsertsUpdatesAndKeepsOneSelfRow)
{
    TUserCard me = card(QStringLiteral("AAAAAAAAAAAA"), QStringLiteral("我"));
    TUserCard other = card(QStringLiteral("BBBBBBBBBBBB"), QStringLiteral("O'Neil"));
    ASSERT_TRUE(dm.SaveUser(me, QStringLiteral("my remark"), true));
    ASSERT_TRUE(dm.SaveUser(other, QStringLiteral("ignored"), false));
    other.UserSign = QStringLiteral("新签名");
    // The second save of the same MAC updates the existing row, so two rows remain.
    ASSERT_TRUE(dm.SaveUser(other, QString(), false));
    // Saving the other card as self moves the self mark.
    QList<TStoredUser> users;
    ASSERT_TRUE(dm.GetUsers(users));
    ASSERT_EQ(users.size(), 2);
    for (const TStoredUser &u : users) {
        const bool isMe = u.card.UserMac == me.UserMac;
        EXPECT_EQ(u.isSelf, isMe);
        // Only the self row keeps its remark; the other row reads back with an empty remark.
        EXPECT_EQ(u.remark, isMe ? QStringLiteral("my remark") : QString());
        // The card reads back as it was saved; presence is not stored.
        EXPECT_EQ(u.card, isMe ? me : other);
    }
    // Saving the other card as self must clear the old self mark, so exactly one row has
    // UserIsSelf = 1.
    ASSERT_TRUE(dm.SaveUser(other, QStringLiteral("r"), true));
    QVariant selfCount;
    ASSERT_TRUE(
        dm.connection().scalar(QStringLiteral("select count(*) from Tb_UserInfo where UserIsSelf = 1"), {}, selfCount));
    EXPECT_EQ(selfCount.toInt(), 1);

    // Failures change nothing: blank key, empty name, empty head, overlong sign.
    TUserCard bad = other;
    bad.UserMac = QStringLiteral("   ");
    EXPECT_FALSE(dm.SaveUser(bad, QString(), false));
    bad = other;
    bad.UserName.clear();
    // With isSelf set, the failing save also rolls back its reset of the current self mark, so the
    // other row still shows 1 below.
    EXPECT_FALSE(dm.SaveUser(bad, QString(), true)); // the self-mark reset is rolled back too
    bad = other;
    bad.UserHead.clear();
    EXPECT_FALSE(dm.SaveUser(bad, QString(), false));
    bad = other;
    // 201 characters is one over the 200 that step 207 allows.
    bad.UserSign = QString(201, QLatin1Char('s'));
    EXPECT_FALSE(dm.SaveUser(bad, QString(), false));
    ASSERT_TRUE(dm.connection().scalar(
        QStringLiteral("select UserName || '|' || UserIsSelf from Tb_UserInfo where UserMac = ?"), {other.UserMac},
        selfCount));
    // After all four failures the row still has its saved name and its self mark.
    EXPECT_EQ(selfCount.toString(), QStringLiteral("O'Neil|1"));
}

// MarkGroupDeleted flags a group as dropped and keeps the row. GetGroups selector 0 returns kept
// groups, 1 returns dropped groups and 2 returns both.
TEST_F(StoreTest, GroupsSavedDeletedAndSelected)
{
    ASSERT_TRUE(dm.SaveGroup(group(QStringLiteral("G1"), QStringLiteral("一组"))));
    ASSERT_TRUE(dm.SaveGroup(group(QStringLiteral("G2"), QStringLiteral("二组"))));
    ASSERT_TRUE(dm.MarkGroupDeleted(QStringLiteral("G2")));
    QList<TStoredGroup> rows;
    const QStringList expected[] = {{"G1:0"}, {"G2:1"}, {"G1:0", "G2:1"}};
    for (int selector = 0; selector < 3; ++selector) {
        ASSERT_TRUE(dm.GetGroups(selector, rows));
        QStringList seen;
        for (const TStoredGroup &g : rows)
            seen << g.card.GroupID + (g.dropped ? QStringLiteral(":1") : QStringLiteral(":0"));
        // Sorted because GetGroups promises no order.
        seen.sort();
        EXPECT_EQ(seen, expected[selector]) << selector;
    }
    ASSERT_TRUE(dm.GetGroups(0, rows));
    EXPECT_EQ(rows.first().card, group(QStringLiteral("G1"), QStringLiteral("一组")));
    // An unknown selector fails and leaves the list empty, not holding the previous result.
    EXPECT_FALSE(dm.GetGroups(3, rows));
    EXPECT_TRUE(rows.isEmpty());
    // Saving the card again holds the group again.
    TGroupCard g2 = group(QStringLiteral("G2"), QStringLiteral("新名"));
    // Saving G2 again clears its dropped flag, so selector 0 now returns both groups.
    ASSERT_TRUE(dm.SaveGroup(g2));
    ASSERT_TRUE(dm.GetGroups(0, rows));
    EXPECT_EQ(rows.size(), 2);
    // The owner password is limited to 10 characters, so 11 makes the save fail.
    g2.GroupOwnPWD = QStringLiteral("12345678901"); // 11 > 10
    EXPECT_FALSE(dm.SaveGroup(g2));
}

// Contacts are ranked by their newest read message. U1 ranks first by its 45000.9 row, then G1 at
// 45000.7, then U2 at 45000.5.
TEST_F(StoreTest, RecentContactsNewestFirstKnownPeersAndReadRowsOnly)
{
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("U1"), QStringLiteral("甲")), QString(), false));
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("U2"), QStringLiteral("乙")), QString(), false));
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("U3"), QStringLiteral("丙")), QString(), false));
    ASSERT_TRUE(dm.SaveGroup(group(QStringLiteral("G1"), QStringLiteral("群一"))));
    ASSERT_TRUE(addUser(dm, QStringLiteral("U1"), QStringLiteral("x"), 1, TDateTime(45000.1)));
    ASSERT_TRUE(addUser(dm, QStringLiteral("U1"), QStringLiteral("x"), 1, TDateTime(45000.9)));
    ASSERT_TRUE(addUser(dm, QStringLiteral("U2"), QStringLiteral("x"), 1, TDateTime(45000.5)));
    // U3 has only an unread row, so it does not appear although its time is later than the others.
    ASSERT_TRUE(addUser(dm, QStringLiteral("U3"), QStringLiteral("x"), 0, TDateTime(45001))); // unread only
    // NOBODY has no saved user card, so it is left out despite having the latest time.
    ASSERT_TRUE(addUser(dm, QStringLiteral("NOBODY"), QStringLiteral("x"), 1, TDateTime(45002)));
    ASSERT_TRUE(addGroup(dm, QStringLiteral("G1"), QStringLiteral("x"), 1, TDateTime(45000.7)));
    QList<TRecentContactRow> rows;
    ASSERT_TRUE(dm.GetRecentContacts(20, rows));
    QStringList order;
    for (const TRecentContactRow &r : rows)
        order << r.key + QLatin1Char(':') + r.name + QLatin1Char(':') + QString::number(r.isGroup);
    EXPECT_EQ(order, (QStringList{"U1:甲:0", "G1:群一:1", "U2:乙:0"}));
    // The limit caps the list at the first two contacts in that order.
    ASSERT_TRUE(dm.GetRecentContacts(2, rows));
    EXPECT_EQ(rows.size(), 2);
}

TEST_F(StoreTest, NumberedTablesTakeTheNextKey)
{
    int id = 0;
    // The space and quote in the path show that it is bound as a parameter and read back
    // unchanged.
    ASSERT_TRUE(dm.AddShortcut(QStringLiteral("/home/a b/it's.txt"), QStringLiteral("it's"), id));
    EXPECT_EQ(id, 1);
    ASSERT_TRUE(dm.AddShortcut(QStringLiteral("https://example.invalid/"), QStringLiteral("web"), id));
    EXPECT_EQ(id, 2);
    ASSERT_TRUE(dm.RenameShortcut(1, QStringLiteral("renamed")));
    ASSERT_TRUE(dm.DeleteShortcut(2));
    QList<TStoredShortcut> shortcuts;
    ASSERT_TRUE(dm.GetShortcuts(shortcuts));
    ASSERT_EQ(shortcuts.size(), 1);
    EXPECT_EQ(shortcuts.first().id, 1);
    EXPECT_EQ(shortcuts.first().caption, QStringLiteral("renamed"));
    EXPECT_EQ(shortcuts.first().path, QStringLiteral("/home/a b/it's.txt"));
    // After ID 2 was deleted, the next key is the largest remaining ID plus one, so 2 is handed
    // out again.
    EXPECT_EQ(dm.NextKey(QStringLiteral("Tb_DesktopInfo"), QStringLiteral("ID")), 2);
    // A table name carrying extra SQL is rejected with 0 and does not run as a statement.
    EXPECT_EQ(dm.NextKey(QStringLiteral("Tb_DesktopInfo; drop table Tb_UserInfo"), QStringLiteral("ID")), 0);
    // An unknown column is also rejected with 0.
    EXPECT_EQ(dm.NextKey(QStringLiteral("Tb_DesktopInfo"), QStringLiteral("nope")), 0);

    // Shared entries number their rows on their own, starting again from 1.
    ASSERT_TRUE(dm.AddSharedEntry(QStringLiteral("文档"), QStringLiteral("1.2 MB"), QStringLiteral("/srv/a"), id));
    ASSERT_TRUE(dm.AddSharedEntry(QStringLiteral("文档"), QStringLiteral("3 KB"), QStringLiteral("/srv/b"), id));
    EXPECT_EQ(id, 2);
    ASSERT_TRUE(dm.SetSharedEntryType(1, QStringLiteral("软件")));
    ASSERT_TRUE(dm.DeleteSharedEntry(2));
    QList<TStoredSharedEntry> shared;
    ASSERT_TRUE(dm.GetSharedEntries(shared));
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared.first().id, 1);
    EXPECT_EQ(shared.first().category, QStringLiteral("软件"));
    EXPECT_EQ(shared.first().sizeText, QStringLiteral("1.2 MB"));
    EXPECT_EQ(shared.first().path, QStringLiteral("/srv/a"));
}

TEST_F(StoreTest, PhoneBookAndExtensions)
{
    // Aggregate initialisation follows the declaration order of Linkman's fields. empId starts at
    // 0 and InsertLinkman reports the new id through its out parameter.
    TDMOperate::Linkman m{QStringLiteral("李四"),
                          QStringLiteral("男"),
                          QStringLiteral("1980-01-01"),
                          QStringLiteral("销售"),
                          QStringLiteral("一部"),
                          QStringLiteral("l@x"),
                          QStringLiteral("123;456"),
                          QString(),
                          0};
    int id = 0;
    ASSERT_TRUE(dm.InsertLinkman(m, id));
    EXPECT_EQ(id, 1);
    m.subGroup = QStringLiteral("二部");
    // Same person under the subgroup 二部, stored as a second row with id 2.
    ASSERT_TRUE(dm.InsertLinkman(m, id));
    m.name = QStringLiteral("王五");
    ASSERT_TRUE(dm.UpdateLinkman(2, m));
    // Deleting subgroup 一部 of 销售 removes only row 1. Row 2, now renamed 王五, sits in 二部 and stays.
    ASSERT_TRUE(dm.DeleteLinkmanSubgroup(QStringLiteral("销售"), QStringLiteral("一部")));
    QList<TLinkman> linkmen;
    ASSERT_TRUE(dm.GetLinkmen(linkmen));
    ASSERT_EQ(linkmen.size(), 1);
    // The surviving row is id 2, so empId is set to match it before the comparison.
    m.empId = 2;
    EXPECT_EQ(std::tie(linkmen.first().empId, linkmen.first().name, linkmen.first().subGroup, linkmen.first().phones),
              std::tie(m.empId, m.name, m.subGroup, m.phones));
    // Deleting the whole group also removes the rows in its remaining subgroups.
    ASSERT_TRUE(dm.DeleteLinkmanGroup(QStringLiteral("销售")));
    ASSERT_TRUE(dm.GetLinkmen(linkmen));
    EXPECT_TRUE(linkmen.isEmpty());

    ASSERT_TRUE(dm.SaveAgent(QStringLiteral("8001"), QStringLiteral("张三"), QStringLiteral("空闲"), 0,
                             QStringLiteral("客服")));
    // A second save for extension 8001 replaces the first one, so one row remains. The comma
    // inside the employee text is kept as part of the value.
    ASSERT_TRUE(dm.SaveAgent(QStringLiteral("8001"), QStringLiteral("张三,李四"), QStringLiteral("忙"), 1,
                             QStringLiteral("客服")));
    QList<TStoredAgent> agents;
    ASSERT_TRUE(dm.GetAgents(agents));
    ASSERT_EQ(agents.size(), 1);
    const TStoredAgent &a = agents.first();
    EXPECT_EQ(QStringList({a.extension, a.employee, a.workState, QString::number(a.flag), a.department}),
              QStringList({"8001", "张三,李四", "忙", "1", "客服"}));
    ASSERT_TRUE(dm.ClearAgents());
    ASSERT_TRUE(dm.GetAgents(agents));
    EXPECT_TRUE(agents.isEmpty());
}

TEST_F(StoreTest, UpdateRecords)
{
    ASSERT_TRUE(dm.SaveUpdate(QStringLiteral("2.0"), QStringLiteral("a.exe"), TDateTime(45000), 0, 0));
    ASSERT_TRUE(dm.SaveUpdate(QStringLiteral("2.1"), QStringLiteral("b.exe"), TDateTime(45010), 0, 0));
    // Saving version 2.0 again replaces its row with the new file name, time and flags, so one row
    // per version remains.
    ASSERT_TRUE(dm.SaveUpdate(QStringLiteral("2.0"), QStringLiteral("a2.exe"), TDateTime(45001), 0, 1));
    ASSERT_TRUE(dm.SetUpdateInstalled(QStringLiteral("2.1"), 1));
    QList<TStoredUpdate> rows;
    // With a cutoff of 45005, the 2.0 row at 45001 passes and the 2.1 row at 45010 does not. A
    // default TDateTime returns both.
    ASSERT_TRUE(dm.GetUpdates(TDateTime(45005), rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().version, QStringLiteral("2.0"));
    EXPECT_EQ(rows.first().fileName, QStringLiteral("a2.exe"));
    EXPECT_EQ(rows.first().time, TDateTime(45001));
    EXPECT_EQ(rows.first().isUpdate, 0);
    EXPECT_EQ(rows.first().isDelete, 1);
    ASSERT_TRUE(dm.GetUpdates(TDateTime(), rows));
    EXPECT_EQ(rows.size(), 2);
    ASSERT_TRUE(dm.DeleteUpdate(QStringLiteral("2.0")));
    ASSERT_TRUE(dm.GetUpdates(TDateTime(), rows));
    ASSERT_EQ(rows.size(), 1);
    // The only row left is 2.1, which carries the installed flag set above.
    EXPECT_EQ(rows.first().isUpdate, 1);
}

// Operations run inside a transaction that the caller already holds. A failing operation undoes
// only its own writes, and the caller's commit or rollback decides the rest.
TEST_F(StoreTest, OperationsComposeIntoTheCallersTransaction)
{
    {
        Transaction outer(dm.connection());
        ASSERT_TRUE(outer.isActive());
        EXPECT_TRUE(dm.SaveUser(card(QStringLiteral("AAAAAAAAAAAA"), QStringLiteral("甲")), QString(), false));
        // A failing operation undoes only its own part.
        EXPECT_FALSE(
            dm.SaveUser(card(QStringLiteral("BBBBBBBBBBBB"), QString(30, QLatin1Char('x'))), QString(), false));
        EXPECT_TRUE(dm.SaveUser(card(QStringLiteral("CCCCCCCCCCCC"), QStringLiteral("丙")), QString(), false));
        ASSERT_TRUE(outer.commit());
    }
    EXPECT_EQ(rowCount(QStringLiteral("Tb_UserInfo")), 2);
    {
        // The Transaction is destroyed without commit, so the save made inside it is rolled back
        // and the count stays at 2.
        Transaction outer(dm.connection());
        EXPECT_TRUE(dm.SaveUser(card(QStringLiteral("DDDDDDDDDDDD"), QStringLiteral("丁")), QString(), false));
    } // not committed: rolled back with everything inside
    EXPECT_EQ(rowCount(QStringLiteral("Tb_UserInfo")), 2);
}
