/*
 * Exercises TDMOperate over the StoreTest fixture's freshly opened store: the user and group
 * message logs with their shared ids and read marks, user and group cards, recent contacts,
 * numbered tables, the phone book, agents and update records. The two helpers write a message with
 * fixed sender fields, varying only the conversation key, content, read flag and time. Each test
 * writes through the public calls and reads back through the matching Get calls, with a few raw
 * counts through dm.connection().
 */
#include "store_fixture.h"

using namespace qor;

namespace {
// isRead defaults to 1, read; later tests pass 0 for unread rows and fractional times to set their
// order.
bool addUser(TDMOperate &dm, const QString &mac, const QString &content, int isRead = 1, TDateTime t = TDateTime(45000))
{
    return dm.AddUserMessage(QStringLiteral("我"), QStringLiteral("10.0.0.1"), QStringLiteral("你"), mac, content,
                             TFontBlock(), t, 0, isRead, 1);
}
// Same as addUser for the group log, keyed by group id.
bool addGroup(TDMOperate &dm, const QString &id, const QString &content, int isRead = 1, TDateTime t = TDateTime(45000))
{
    return dm.AddGroupMessage(QStringLiteral("我"), QStringLiteral("10.0.0.1"), QStringLiteral("群"), id, content,
                              TFontBlock(), t, 0, isRead, 1);
}
} // namespace

// NextMessageId consumes an id, so the adds below take 2, 3 and 4 from one counter for both logs,
// and the group log skips 4, which went to a user message.
TEST_F(StoreTest, MessageIdsAreSharedByBothLogsAndContinueAfterRestart)
{
    EXPECT_EQ(dm.NextMessageId(), 1); // both logs empty
    ASSERT_TRUE(addUser(dm, QStringLiteral("M1"), QStringLiteral("a")));  // 2
    ASSERT_TRUE(addGroup(dm, QStringLiteral("G1"), QStringLiteral("b"))); // 3
    ASSERT_TRUE(addUser(dm, QStringLiteral("M1"), QStringLiteral("c")));  // 4

    TDMOperate second; // a new run reads the largest id of both logs once
    ASSERT_TRUE(second.OpenDatabase(dbPath(), databasePassword()));
    ASSERT_TRUE(addGroup(second, QStringLiteral("G1"), QStringLiteral("d")));
    TRowSet rows;
    ASSERT_TRUE(second.GetGroupHistory({}, rows));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.integer(0, QStringLiteral("ID")), 3);
    // After restart the new group row gets 5, one past the user log's 4.
    EXPECT_EQ(rows.integer(1, QStringLiteral("ID")), 5);
}

// An empty user key is refused and writes no row; quotes and percent signs in names and content
// come back unchanged.
TEST_F(StoreTest, MessageRowsHoldWhatWasWritten)
{
    TFontBlock font;
    font.colour = 0x0000FF;
    font.size = 12;
    font.name = QStringLiteral("楷体");
    font.bold = font.underline = true;
    const TDateTime when = TDateTime::fromText(QStringLiteral("2024-05-06 07:08:09"));
    EXPECT_FALSE(dm.AddUserMessage(QStringLiteral("s"), QStringLiteral("ip"), QStringLiteral("a"), QString(),
                                   QStringLiteral("x"), font, when, 0, 0, 0));
    EXPECT_EQ(rowCount(QStringLiteral("Tb_Talk_User")), 0);
    ASSERT_TRUE(dm.AddUserMessage(QStringLiteral("O'Brien"), QStringLiteral("10.1.1.1"), QStringLiteral("a"),
                                  QStringLiteral("ABCDEF012345"), QStringLiteral("$61'%"), font, when, 0, 0, 0));
    // A group message may have an empty group key.
    EXPECT_TRUE(dm.AddGroupMessage(QStringLiteral("s"), QStringLiteral("ip"), QString(), QString(), QStringLiteral("x"),
                                   font, when, 0, 0, 0));
    TRowSet rows;
    ASSERT_TRUE(dm.GetUnreadUserMessages(QStringLiteral("ABCDEF012345"), rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.columns.size(), 14);
    EXPECT_EQ(rows.text(0, QStringLiteral("SendName")), QStringLiteral("O'Brien"));
    EXPECT_EQ(rows.text(0, QStringLiteral("SendMsg")), QStringLiteral("$61'%"));
    // Bold with underline is stored as style 5.
    EXPECT_EQ(rows.integer(0, QStringLiteral("FontStyle")), 5);
    // The colour 0x0000FF reads back as the integer 255.
    EXPECT_EQ(rows.integer(0, QStringLiteral("FontColor")), 0xFF);
    EXPECT_EQ(rows.integer(0, QStringLiteral("FontSize")), 12);
    EXPECT_EQ(rows.text(0, QStringLiteral("FontName")), QStringLiteral("楷体"));
    // The time is stored as text in this format and also reads back as an equal TDateTime.
    EXPECT_EQ(rows.text(0, QStringLiteral("SendDate")), QStringLiteral("2024-05-06 07:08:09"));
    EXPECT_EQ(rows.dateTime(0, QStringLiteral("SendDate")), when);
}

// An empty key returns unread rows of all conversations, oldest first, skipping the read row 3;
// marking B read leaves only A's row.
TEST_F(StoreTest, UnreadMessagesOldestFirstAndMarkedReadPerConversation)
{
    ASSERT_TRUE(addUser(dm, QStringLiteral("B"), QStringLiteral("1"), 0));
    ASSERT_TRUE(addUser(dm, QStringLiteral("A"), QStringLiteral("2"), 0));
    ASSERT_TRUE(addUser(dm, QStringLiteral("B"), QStringLiteral("3"), 1));
    ASSERT_TRUE(addUser(dm, QStringLiteral("B"), QStringLiteral("4"), 0));
    TRowSet rows;
    ASSERT_TRUE(dm.GetUnreadUserMessages(QString(), rows));
    QStringList seen;
    for (int i = 0; i < rows.size(); ++i)
        seen << rows.text(i, QStringLiteral("SendMsg"));
    EXPECT_EQ(seen, (QStringList{"1", "2", "4"}));
    ASSERT_TRUE(dm.MarkUserMessagesRead(QStringLiteral("B")));
    ASSERT_TRUE(dm.GetUnreadUserMessages(QString(), rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.text(0, QStringLiteral("MAC")), QStringLiteral("A"));

    ASSERT_TRUE(addGroup(dm, QStringLiteral("G"), QStringLiteral("g"), 0));
    ASSERT_TRUE(dm.GetUnreadGroupMessages(QStringLiteral("G"), rows));
    EXPECT_EQ(rows.size(), 1);
    ASSERT_TRUE(dm.MarkGroupMessagesRead(QStringLiteral("G")));
    // An empty group key likewise covers every group.
    ASSERT_TRUE(dm.GetUnreadGroupMessages(QString(), rows));
    EXPECT_TRUE(rows.isEmpty());
}

// The remark is kept only when saving as self, so the other card's remark stays empty; a second
// save of the same key updates its sign in place.
TEST_F(StoreTest, SaveUserInsertsUpdatesAndKeepsOneSelfRow)
{
    TUserCard me = card(QStringLiteral("AAAAAAAAAAAA"), QStringLiteral("我"));
    TUserCard other = card(QStringLiteral("BBBBBBBBBBBB"), QStringLiteral("O'Neil"));
    ASSERT_TRUE(dm.SaveUser(me, QStringLiteral("my remark"), true));
    ASSERT_TRUE(dm.SaveUser(other, QStringLiteral("ignored"), false));
    other.UserSign = QStringLiteral("新签名");
    ASSERT_TRUE(dm.SaveUser(other, QString(), false));
    // Saving the other card as self moves the self mark.
    TRowSet rows;
    ASSERT_TRUE(dm.GetUsers(rows));
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < rows.size(); ++i) {
        const bool isMe = rows.text(i, QStringLiteral("UserMac")) == me.UserMac;
        EXPECT_EQ(rows.integer(i, QStringLiteral("UserIsSelf")), isMe ? 1 : 0);
        EXPECT_EQ(rows.text(i, QStringLiteral("UserRemark")), isMe ? QStringLiteral("my remark") : QString());
        if (!isMe) {
            EXPECT_EQ(rows.text(i, QStringLiteral("UserSign")), QStringLiteral("新签名"));
        }
    }
    // Saving another card as self clears the old mark, so exactly one row is self.
    ASSERT_TRUE(dm.SaveUser(other, QStringLiteral("r"), true));
    QVariant selfCount;
    ASSERT_TRUE(dm.connection().scalar(QStringLiteral("select count(*) from Tb_UserInfo where UserIsSelf = 1"), {},
                                       selfCount));
    EXPECT_EQ(selfCount.toInt(), 1);

    // Failures change nothing: blank key, empty name, empty head, overlong sign.
    TUserCard bad = other;
    bad.UserMac = QStringLiteral("   ");
    EXPECT_FALSE(dm.SaveUser(bad, QString(), false));
    bad = other;
    bad.UserName.clear();
    EXPECT_FALSE(dm.SaveUser(bad, QString(), true)); // the self-mark reset is rolled back too
    bad = other;
    bad.UserHead.clear();
    EXPECT_FALSE(dm.SaveUser(bad, QString(), false));
    bad = other;
    // 201 characters is over the sign limit.
    bad.UserSign = QString(201, QLatin1Char('s'));
    EXPECT_FALSE(dm.SaveUser(bad, QString(), false));
    // The failed saves left the other card's name and self mark as they were.
    ASSERT_TRUE(dm.connection().scalar(
        QStringLiteral("select UserName || '|' || UserIsSelf from Tb_UserInfo where UserMac = ?"), {other.UserMac},
        selfCount));
    EXPECT_EQ(selfCount.toString(), QStringLiteral("O'Neil|1"));
}

TEST_F(StoreTest, GroupsSavedDeletedAndSelected)
{
    ASSERT_TRUE(dm.SaveGroup(group(QStringLiteral("G1"), QStringLiteral("一组"))));
    ASSERT_TRUE(dm.SaveGroup(group(QStringLiteral("G2"), QStringLiteral("二组"))));
    ASSERT_TRUE(dm.MarkGroupDeleted(QStringLiteral("G2")));
    TRowSet rows;
    const int expected[] = {1, 1, 2};
    // After G2 is marked deleted, selectors 0 and 1 each see one group and selector 2 sees both.
    for (int selector = 0; selector < 3; ++selector) {
        ASSERT_TRUE(dm.GetGroups(selector, rows));
        EXPECT_EQ(rows.size(), expected[selector]) << selector;
    }
    // An unknown selector fails and leaves rows empty.
    EXPECT_FALSE(dm.GetGroups(3, rows));
    EXPECT_TRUE(rows.isEmpty());
    // Saving the card again holds the group again.
    TGroupCard g2 = group(QStringLiteral("G2"), QStringLiteral("新名"));
    // Selector 0 counts G2 again after it is re-saved.
    ASSERT_TRUE(dm.SaveGroup(g2));
    ASSERT_TRUE(dm.GetGroups(0, rows));
    EXPECT_EQ(rows.size(), 2);
    g2.GroupOwnPWD = QStringLiteral("12345678901"); // 11 > 10
    EXPECT_FALSE(dm.SaveGroup(g2));
}

// Order is by each contact's newest read message: U1 at 45000.9, G1 at 45000.7, U2 at 45000.5; U3
// has only an unread row and NOBODY has no saved card, so neither appears though both are newer.
TEST_F(StoreTest, RecentContactsNewestFirstKnownPeersAndReadRowsOnly)
{
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("U1"), QStringLiteral("甲")), QString(), false));
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("U2"), QStringLiteral("乙")), QString(), false));
    ASSERT_TRUE(dm.SaveUser(card(QStringLiteral("U3"), QStringLiteral("丙")), QString(), false));
    ASSERT_TRUE(dm.SaveGroup(group(QStringLiteral("G1"), QStringLiteral("群一"))));
    ASSERT_TRUE(addUser(dm, QStringLiteral("U1"), QStringLiteral("x"), 1, TDateTime(45000.1)));
    ASSERT_TRUE(addUser(dm, QStringLiteral("U1"), QStringLiteral("x"), 1, TDateTime(45000.9)));
    ASSERT_TRUE(addUser(dm, QStringLiteral("U2"), QStringLiteral("x"), 1, TDateTime(45000.5)));
    ASSERT_TRUE(addUser(dm, QStringLiteral("U3"), QStringLiteral("x"), 0, TDateTime(45001))); // unread only
    ASSERT_TRUE(addUser(dm, QStringLiteral("NOBODY"), QStringLiteral("x"), 1, TDateTime(45002)));
    ASSERT_TRUE(addGroup(dm, QStringLiteral("G1"), QStringLiteral("x"), 1, TDateTime(45000.7)));
    TRowSet rows;
    ASSERT_TRUE(dm.GetRecentContacts(20, rows));
    EXPECT_EQ(rows.columns, (QStringList{"Mac", "UserName", "IsGroup"}));
    QStringList order;
    for (int i = 0; i < rows.size(); ++i)
        order << rows.text(i, QStringLiteral("Mac")) + QLatin1Char(':') + rows.text(i, QStringLiteral("UserName")) +
                     QLatin1Char(':') + rows.text(i, QStringLiteral("IsGroup"));
    EXPECT_EQ(order, (QStringList{"U1:甲:0", "G1:群一:1", "U2:乙:0"}));
    // The count caps the list.
    ASSERT_TRUE(dm.GetRecentContacts(2, rows));
    EXPECT_EQ(rows.size(), 2);
}

// A table's next key is its largest id plus one, so after deleting 2 NextKey on Tb_DesktopInfo
// gives 2.
TEST_F(StoreTest, NumberedTablesTakeTheNextKey)
{
    int id = 0;
    ASSERT_TRUE(dm.AddShortcut(QStringLiteral("/home/a b/it's.txt"), QStringLiteral("it's"), id));
    EXPECT_EQ(id, 1);
    ASSERT_TRUE(dm.AddShortcut(QStringLiteral("https://example.invalid/"), QStringLiteral("web"), id));
    EXPECT_EQ(id, 2);
    ASSERT_TRUE(dm.RenameShortcut(1, QStringLiteral("renamed")));
    ASSERT_TRUE(dm.DeleteShortcut(2));
    TRowSet rows;
    ASSERT_TRUE(dm.GetShortcuts(rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.text(0, QStringLiteral("ShortcutName")), QStringLiteral("renamed"));
    EXPECT_EQ(rows.text(0, QStringLiteral("FilePath")), QStringLiteral("/home/a b/it's.txt"));
    EXPECT_EQ(dm.NextKey(QStringLiteral("Tb_DesktopInfo"), QStringLiteral("ID")), 2);
    // A table name that is not a plain table name, or an unknown column, gives 0.
    EXPECT_EQ(dm.NextKey(QStringLiteral("Tb_DesktopInfo; drop table Tb_UserInfo"), QStringLiteral("ID")), 0);
    EXPECT_EQ(dm.NextKey(QStringLiteral("Tb_DesktopInfo"), QStringLiteral("nope")), 0);

    // Shared entries take keys the same way: 1 then 2.
    ASSERT_TRUE(dm.AddSharedEntry(QStringLiteral("文档"), QStringLiteral("1.2 MB"), QStringLiteral("/srv/a"), id));
    ASSERT_TRUE(dm.AddSharedEntry(QStringLiteral("文档"), QStringLiteral("3 KB"), QStringLiteral("/srv/b"), id));
    EXPECT_EQ(id, 2);
    ASSERT_TRUE(dm.SetSharedEntryType(1, QStringLiteral("软件")));
    ASSERT_TRUE(dm.DeleteSharedEntry(2));
    ASSERT_TRUE(dm.GetSharedEntries(rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.text(0, QStringLiteral("AppType")), QStringLiteral("软件"));
    // The ID column also reads as a number, 1.0.
    EXPECT_DOUBLE_EQ(rows.number(0, QStringLiteral("ID")), 1.0);
}

// Inserted contacts take ids 1 and 2; deleting subgroup 一部 of 销售 removes the first, deleting the
// group 销售 removes the renamed second.
TEST_F(StoreTest, PhoneBookAndExtensions)
{
    TDMOperate::Linkman m{QStringLiteral("李四"), QStringLiteral("男"), QStringLiteral("1980-01-01"),
                          QStringLiteral("销售"), QStringLiteral("一部"), QStringLiteral("l@x"),
                          QStringLiteral("123;456"), QString(), 0};
    int id = 0;
    ASSERT_TRUE(dm.InsertLinkman(m, id));
    EXPECT_EQ(id, 1);
    m.subGroup = QStringLiteral("二部");
    ASSERT_TRUE(dm.InsertLinkman(m, id));
    m.name = QStringLiteral("王五");
    ASSERT_TRUE(dm.UpdateLinkman(2, m));
    ASSERT_TRUE(dm.DeleteLinkmanSubgroup(QStringLiteral("销售"), QStringLiteral("一部")));
    TRowSet rows;
    ASSERT_TRUE(dm.GetLinkmen(rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.text(0, QStringLiteral("EmpName")), QStringLiteral("王五"));
    ASSERT_TRUE(dm.DeleteLinkmanGroup(QStringLiteral("销售")));
    ASSERT_TRUE(dm.GetLinkmen(rows));
    EXPECT_TRUE(rows.isEmpty());

    ASSERT_TRUE(dm.SaveAgent(QStringLiteral("8001"), QStringLiteral("张三"), QStringLiteral("空闲"), 0, QStringLiteral("客服")));
    // A second save with the same number 8001 updates the one row, keeping the comma in the
    // employee text.
    ASSERT_TRUE(dm.SaveAgent(QStringLiteral("8001"), QStringLiteral("张三,李四"), QStringLiteral("忙"), 1, QStringLiteral("客服")));
    ASSERT_TRUE(dm.GetAgents(rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.text(0, QStringLiteral("Employee")), QStringLiteral("张三,李四"));
    ASSERT_TRUE(dm.ClearAgents());
    ASSERT_TRUE(dm.GetAgents(rows));
    EXPECT_TRUE(rows.isEmpty());
}

TEST_F(StoreTest, UpdateRecords)
{
    ASSERT_TRUE(dm.SaveUpdate(QStringLiteral("2.0"), QStringLiteral("a.exe"), TDateTime(45000), 0, 0));
    ASSERT_TRUE(dm.SaveUpdate(QStringLiteral("2.1"), QStringLiteral("b.exe"), TDateTime(45010), 0, 0));
    // Saving 2.0 again replaces its row, now a2.exe at 45001 with IsDelete 1.
    ASSERT_TRUE(dm.SaveUpdate(QStringLiteral("2.0"), QStringLiteral("a2.exe"), TDateTime(45001), 0, 1));
    ASSERT_TRUE(dm.SetUpdateInstalled(QStringLiteral("2.1"), 1));
    TRowSet rows;
    // With a time given, 2.0 at 45001 is returned while 2.1 at 45010 is not; a default TDateTime
    // returns both.
    ASSERT_TRUE(dm.GetUpdates(TDateTime(45005), rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.text(0, QStringLiteral("UpdateFileName")), QStringLiteral("a2.exe"));
    EXPECT_EQ(rows.integer(0, QStringLiteral("IsDelete")), 1);
    ASSERT_TRUE(dm.GetUpdates(TDateTime(), rows));
    EXPECT_EQ(rows.size(), 2);
    ASSERT_TRUE(dm.DeleteUpdate(QStringLiteral("2.0")));
    ASSERT_TRUE(dm.GetUpdates(TDateTime(), rows));
    ASSERT_EQ(rows.size(), 1);
    // The remaining 2.1 row carries the installed flag set by SetUpdateInstalled.
    EXPECT_EQ(rows.integer(0, QStringLiteral("IsUpdate")), 1);
}
