// SPDX-License-Identifier: GPL-3.0-or-later
// Files and folders offered between whole sessions on loopback addresses:
// the send list, offers and their order, receiving one or all, refusing,
// interrupting, and what a peer may or may not make this client do.
#include "loopbackhost.h"
#include "testsupport.h"

#include "common/datafolders.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "conversations/core/fileoffers.h"
#include "conversations/core/unreadqueue.h"
#include "files/core/filesendserver.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;
using qor::test::readFile;
using qor::test::writeFile;

namespace {

// Each session test calls makeHosts to build two loopback hosts. a sends as 甲 with its own store,
// and b receives as 乙 on the fixture's store dm. The test then waits until each roster shows the
// other online and drives the offer path: AddToSendList and SendOffers on a, then Receive,
// ReceiveAll, Refuse, RefuseAll or Interrupt on b. Results are read from spies on TFileOffers
// signals, from the roster fields that keep offers and received files, and from the notice rows in
// each store. The OffersRules tests check the add, parse and name rules with no peer at all.
const QString kA = QStringLiteral("AAAA00000001");
const QString kB = QStringLiteral("BBBB00000002");
// Both hosts start on this one port and differ only in address, which makeHosts sets.
constexpr quint16 kFilePort = 21112;
using Item = TFileOffers::Item;

// Returns paths relative to folder, '/'-separated, for every file in every subfolder, so a
// received tree can be compared as a set.
QSet<QString> filesBelow(const QString &folder)
{
    QSet<QString> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(folder).relativeFilePath(it.next()));
    return files;
}

QStringList captions(const QList<Item> &items)
{
    QStringList out;
    for (const Item &i : items)
        out << i.caption;
    return out;
}

// Two sessions talk over loopback: b on the data root's store, a on its own.
struct Host : test::LoopbackHost {
    TFileOffers &offers() { return client->offers(); }
};

class OffersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh data root is made for each test before the store is opened; out is the folder
        // that files are received into.
        root = std::make_unique<test::TempDataRoot>();
        ASSERT_TRUE(test::openFreshStore(dm));
        ASSERT_TRUE(out.isValid());
    }
    void TearDown() override
    {
        // The clients go first. SysInfo then returns to its defaults, so a setting a test changes,
        // such as S_PopMsg, does not reach the next test.
        for (Host *h : {&a, &b})
            h->client.reset();
        SysInfo = TQorSysInfo();
    }
    // a: 甲 offers; b: 乙 receives, on addresses of this test alone.
    void makeHosts(const QString &ipA)
    {
        ASSERT_TRUE(a.makeOwnStore());
        b.dm = &dm;
        a.ip = b.peerIp = ipA;
        b.ip = a.peerIp = ipA.section(u'.', 0, 2) + QStringLiteral(".1"); // b asks from its own address
        a.mac = kA;
        b.mac = kB;
        a.name = QStringLiteral("甲");
        b.name = QStringLiteral("乙");
        ASSERT_TRUE(a.start(kFilePort));
        ASSERT_TRUE(b.start(kFilePort));
        // a announces itself. The wait passes only once each roster holds the other online, so
        // offers start after both sides know each other.
        a.client->presence().BroadcastPresence(mtOnline, true);
        ASSERT_TRUE(test::waitUntil([&] {
            const TUserObject *ua = b.client->roster().user(kA);
            const TUserObject *ub = a.client->roster().user(kB);
            return ua && ua->online && ub && ub->online;
        }));
    }
    // Files A, B, C on a's disk, added in that order and offered to b.
    QStringList offerThree()
    {
        QStringList paths;
        for (const QString &n : {QStringLiteral("A.txt"), QStringLiteral("B.txt"), QStringLiteral("C.txt")}) {
            const QString p = a.dir->filePath(QStringLiteral("src/") + n);
            // Each file holds its own name repeated 1000 times: 5 bytes × 1000 = 5000 bytes, the
            // size the first test checks.
            EXPECT_TRUE(writeFile(p, n.toUtf8().repeated(1000)));
            EXPECT_EQ(a.offers().AddToSendList(kB, p), TFileOffers::AddResult::Added);
            paths << p;
        }
        // Sending empties a's send list, and the wait lasts until all three offers have reached b.
        EXPECT_EQ(a.offers().SendOffers(kB), TFileOffers::OfferResult::Sent);
        EXPECT_TRUE(a.offers().sendList(kB).isEmpty());
        EXPECT_TRUE(test::waitUntil([&] { return b.offers().offers(kA).size() == 3; }));
        return paths;
    }
    static QStringList notices(TDMOperate &store, const QString &mac)
    {
        THistoryFilter f;
        f.key = mac;
        QList<TStoredMessage> rows;
        // Read rows come from GetUserHistory and unread ones from GetUnreadUserMessages, so both
        // are read. A notice is a row with IsSend 2, decoded from storage.
        EXPECT_TRUE(store.GetUserHistory(f, rows));
        QList<TStoredMessage> unread;
        EXPECT_TRUE(store.GetUnreadUserMessages(mac, unread)); // the history holds read rows only
        rows += unread;
        QStringList out;
        for (const TStoredMessage &r : rows)
            if (r.IsSend == 2)
                out << DecodeStored(r.SendMsg);
        return out;
    }
    static QString notice(const QString &text) { return QStringLiteral("消息：") + text; }
    static QStringList unreadNotices(TDMOperate &store, const QString &mac)
    {
        QList<TStoredMessage> unread;
        // Unlike notices, this returns every unread row, whatever its IsSend.
        EXPECT_TRUE(store.GetUnreadUserMessages(mac, unread));
        QStringList out;
        for (const TStoredMessage &r : unread)
            out << DecodeStored(r.SendMsg);
        return out;
    }

    std::unique_ptr<test::TempDataRoot> root;
    TDMOperate dm;
    QTemporaryDir out;
    Host a, b;
};

TEST_F(OffersTest, ThreeOffersArriveReversedAndReceiveAllFetchesThemInOrder)
{
    makeHosts(QStringLiteral("127.0.61.2"));
    const QStringList paths = offerThree();
    // b lists offers newest first, so A, which was added first, comes last.
    EXPECT_EQ(captions(b.offers().offers(kA)),
              (QStringList{QStringLiteral("C.txt"), QStringLiteral("B.txt"), QStringLiteral("A.txt")}));
    // Kept in the roster entry, and announced as unread while no conversation is open.
    EXPECT_EQ(b.client->roster().user(kA)->PendingOffers, u'"' + paths[2] + QStringLiteral("\"|\"文件\"|\"") +
                                                              paths[1] + QStringLiteral("\"|\"文件\"|\"") + paths[0] +
                                                              QStringLiteral("\"|\"文件\"|"));
    ASSERT_NE(b.client->chat().unread().entry(kA), nullptr);
    EXPECT_TRUE(notices(dm, kA).contains(notice(QStringLiteral("甲 给你发了 3 个文件（夹）"))));
    EXPECT_TRUE(notices(*a.dm, kB).contains(notice(QStringLiteral("你给 乙 发送了3个文件(夹) "))));

    QSignalSpy ended(&b.offers(), &TFileOffers::receiveEnded);
    // ReceiveAll fetches the whole list into out.path(), one item after another.
    ASSERT_TRUE(b.offers().ReceiveAll(kA, out.path()));
    ASSERT_TRUE(test::waitUntil([&] { return ended.size() == 3; }, 20000));
    QStringList order;
    // receiveEnded carries the caption at index 1 and the result code at index 3, where 1 means
    // received. Items come in sending order, A, B, C, which is the reverse of the list.
    for (const auto &e : ended) {
        order << e[1].toString();
        EXPECT_EQ(e[3].toInt(), 1);
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("A.txt"), QStringLiteral("B.txt"), QStringLiteral("C.txt")}));
    for (const QString &p : paths)
        EXPECT_EQ(readFile(out.filePath(QFileInfo(p).fileName())), readFile(p));
    // Received items leave the offer list and the roster's PendingOffers and are kept in
    // receivedFiles instead.
    EXPECT_TRUE(b.offers().offers(kA).isEmpty());
    EXPECT_EQ(b.offers().receivedFiles(kA).size(), 3);
    EXPECT_EQ(b.client->roster().user(kA)->PendingOffers, QString());
    const QString saved = out.filePath(QStringLiteral("A.txt"));
    EXPECT_TRUE(notices(dm, kA).contains(notice(QStringLiteral("‘A.txt’接收完成，保存于‘") + saved + u'’')));
    // The sender's completion notice names the full local path, here of C, the last file sent.
    EXPECT_TRUE(test::waitUntil(
        [&] { return notices(*a.dm, kB).contains(notice(u'‘' + paths[2] + QStringLiteral("’文件发送完成"))); }));
    const TTransfersModel &sent = a.offers().transfers();
    ASSERT_EQ(sent.rowCount(), 3);
    EXPECT_EQ(sent.at(0).direction, TTransfersModel::Direction::Send);
    EXPECT_EQ(sent.at(0).peerKey, kB);
    EXPECT_EQ(sent.at(0).name, QStringLiteral("A.txt"));
    // a's transfer rows follow sending order, A first; the wait lets the last row reach Done.
    EXPECT_TRUE(test::waitUntil([&] { return sent.at(2).state == TTransfersModel::State::Done; }));
    const TTransfersModel &t = b.offers().transfers();
    ASSERT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.at(0).state, TTransfersModel::State::Done);
    // 5000 bytes, matching the contents offerThree wrote.
    EXPECT_EQ(t.at(0).received, 5000);
    EXPECT_EQ(t.at(0).size, 5000);
}

TEST_F(OffersTest, AFailureEndsTheBatchLeavingTheRest)
{
    makeHosts(QStringLiteral("127.0.62.2"));
    const QStringList paths = offerThree();
    ASSERT_TRUE(QFile::remove(paths[1])); // B is gone when it is asked for
    QSignalSpy ended(&b.offers(), &TFileOffers::receiveEnded);
    ASSERT_TRUE(b.offers().ReceiveAll(kA, out.path()));
    // The wait also requires that b has stopped receiving, so a batch that went on to C would
    // still be seen.
    ASSERT_TRUE(test::waitUntil([&] { return ended.size() == 2 && !b.offers().receiving(kA); }, 20000));
    // The batch would have started C within the end event of B.
    ASSERT_EQ(ended.size(), 2);
    EXPECT_EQ(ended[0][3].toInt(), 1);
    // A gives 1, and the missing B gives 0, a failed receive.
    EXPECT_EQ(ended[1][3].toInt(), 0);
    // A left the list. The failed B stays, and C, which never started, stays too.
    EXPECT_EQ(captions(b.offers().offers(kA)), (QStringList{QStringLiteral("C.txt"), QStringLiteral("B.txt")}));
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("C.txt"))));
    EXPECT_TRUE(notices(dm, kA).contains(notice(QStringLiteral("‘B.txt’接收失败"))));
}

TEST_F(OffersTest, InterruptGivesCodeTwoAndItsNoticeAndKeepsTheOffer)
{
    makeHosts(QStringLiteral("127.0.63.2"));
    offerThree();
    QSignalSpy ended(&b.offers(), &TFileOffers::receiveEnded);
    // Index 0 is C, the newest offer, and Interrupt is called straight after starting.
    ASSERT_TRUE(b.offers().Receive(kA, 0, out.filePath(QStringLiteral("c"))));
    ASSERT_TRUE(b.offers().Interrupt(kA));
    ASSERT_TRUE(test::waitUntil([&] { return ended.size() == 1; }));
    // Code 2 marks an interrupted receive.
    EXPECT_EQ(ended[0][3].toInt(), 2);
    const QStringList n = notices(dm, kA);
    EXPECT_TRUE(n.contains(notice(QStringLiteral("你中断接收 甲 发的文件（夹）"))));
    EXPECT_TRUE(n.contains(notice(QStringLiteral("‘C.txt’取消接收"))));
    // An interrupted item stays offered, and a second Interrupt returns false because nothing is
    // being received.
    EXPECT_EQ(b.offers().offers(kA).size(), 3);
    EXPECT_FALSE(b.offers().Interrupt(kA));
    // With no window open only what the colleague did is unread: the user's own
    // offer, receive and interruption are history already read.
    EXPECT_EQ(unreadNotices(dm, kA), QStringList{notice(QStringLiteral("甲 给你发了 3 个文件（夹）"))});
    EXPECT_FALSE(unreadNotices(*a.dm, kB).contains(notice(QStringLiteral("你给 乙 发送了3个文件(夹) "))));
    // a's own offer notice is stored, but as read.
    EXPECT_TRUE(notices(*a.dm, kB).contains(notice(QStringLiteral("你给 乙 发送了3个文件(夹) "))));
}

TEST_F(OffersTest, AnOfferOpensItsConversationBeforeItsNoticeSoNoPopUpIsRaised)
{
    // This global enables pop-ups; TearDown resets it.
    SysInfo.S_PopMsg = true;
    makeHosts(QStringLiteral("127.0.67.2"));
    // As the main window does: an offer opens the sender's chat window.
    QObject::connect(&b.offers(), &TFileOffers::offersArrived, b.client.get(),
                     [&](const QString &mac) { b.client->chat().OpenConversation(mac); });
    QSignalSpy popups(&b.client->chat().unread(), &TUnreadQueue::popupRequested);
    offerThree();
    // No popup is requested and the unread queue stays empty.
    EXPECT_EQ(popups.size(), 0);
    EXPECT_TRUE(b.client->chat().unread().isEmpty());
    // The notice waits, unread, for the window's view.
    EXPECT_EQ(unreadNotices(dm, kA), QStringList{notice(QStringLiteral("甲 给你发了 3 个文件（夹）"))});
}

TEST_F(OffersTest, RefusingSendsTheCaptionOrAllCaptions)
{
    makeHosts(QStringLiteral("127.0.64.2"));
    offerThree();
    QSignalSpy refused(&a.offers(), &TFileOffers::refused);
    // Index 1 of C, B, A is B. a's refused signal carries the caption at index 1.
    ASSERT_TRUE(b.offers().Refuse(kA, 1));
    ASSERT_TRUE(test::waitUntil([&] { return refused.size() == 1; }));
    EXPECT_EQ(refused[0][1].toString(), QStringLiteral("B.txt"));
    EXPECT_TRUE(notices(dm, kA).contains(notice(QStringLiteral("你拒绝‘B.txt’文件（夹）的接收"))));
    ASSERT_TRUE(b.offers().RefuseAll(kA));
    ASSERT_TRUE(test::waitUntil([&] { return refused.size() == 2; }));
    // RefuseAll sends the remaining captions in list order, joined with "、".
    EXPECT_EQ(refused[1][1].toString(), QStringLiteral("C.txt、A.txt"));
    EXPECT_TRUE(b.offers().offers(kA).isEmpty());
    // With nothing left to refuse, RefuseAll returns false.
    EXPECT_FALSE(b.offers().RefuseAll(kA));
    const QStringList n = notices(*a.dm, kB);
    EXPECT_TRUE(n.contains(notice(QStringLiteral("乙 取消接收文件 ‘B.txt’"))));
    EXPECT_TRUE(n.contains(notice(QStringLiteral("乙 取消接收文件 ‘C.txt、A.txt’"))));
    EXPECT_TRUE(notices(dm, kA).contains(notice(QStringLiteral("你拒绝接收所有文件（夹）"))));
}

TEST_F(OffersTest, AFolderSavedIntoAnExistingFolderWritesIntoIt)
{
    makeHosts(QStringLiteral("127.0.65.2"));
    const QString folder = a.dir->filePath(QStringLiteral("docs"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/x.txt"), "x"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/sub/y.txt"), "yy"));
    ASSERT_EQ(a.offers().AddToSendList(kB, folder), TFileOffers::AddResult::Added);
    // A folder is kept with a trailing backslash and is captioned by its last name.
    EXPECT_EQ(a.offers().sendList(kB).at(0).path, folder + u'\\');
    EXPECT_EQ(a.offers().sendList(kB).at(0).caption, QStringLiteral("docs"));
    ASSERT_EQ(a.offers().SendOffers(kB), TFileOffers::OfferResult::Sent);
    ASSERT_TRUE(test::waitUntil([&] { return b.offers().offers(kA).size() == 1; }));
    EXPECT_EQ(b.offers().offers(kA).at(0).type, QStringLiteral("目录"));

    const QString target = out.filePath(QStringLiteral("existing"));
    // The target already exists and holds old.txt.
    ASSERT_TRUE(writeFile(target + QStringLiteral("/old.txt"), "old"));
    QSignalSpy ended(&b.offers(), &TFileOffers::receiveEnded);
    ASSERT_TRUE(b.offers().Receive(kA, 0, target));
    ASSERT_TRUE(test::waitUntil([&] { return ended.size() == 1; }, 10000));
    EXPECT_EQ(ended[0][3].toInt(), 1);
    // The received tree is written into the existing folder, and old.txt is kept beside it.
    EXPECT_EQ(filesBelow(target),
              (QSet<QString>{QStringLiteral("old.txt"), QStringLiteral("x.txt"), QStringLiteral("sub/y.txt")}));
    EXPECT_EQ(readFile(target + QStringLiteral("/sub/y.txt")), "yy");
    // ReceivedFiles uses the same quoted path|type| form as PendingOffers.
    EXPECT_EQ(b.client->roster().user(kA)->ReceivedFiles, u'"' + target + QStringLiteral("\"|\"目录\"|"));
}

TEST_F(OffersTest, OnlyThePeerOfferedToMayFetchAndOffersSurviveAClosedConversation)
{
    makeHosts(QStringLiteral("127.0.66.2"));
    const QStringList paths = offerThree();
    TPublications &pub = a.client->fileServer()->publications();
    // A published path resolves only for the address it was offered to. Another address, or a file
    // in a's folder that was never offered, gives an empty result.
    EXPECT_FALSE(pub.resolve(paths[0], TPublications::Kind::File, b.ip).isEmpty());
    EXPECT_TRUE(pub.resolve(paths[0], TPublications::Kind::File, QStringLiteral("127.0.0.9")).isEmpty());
    EXPECT_TRUE(pub.resolve(a.dir->filePath(QStringLiteral("QorInfo.qor")), TPublications::Kind::File, b.ip).isEmpty());

    // Opening a conversation, marking its view ready and closing it leaves the offers both in
    // memory and in PendingOffers.
    ASSERT_NE(b.client->chat().OpenConversation(kA), nullptr);
    b.client->chat().setViewReady(kA);
    b.client->chat().CloseConversation(kA);
    EXPECT_EQ(b.offers().offers(kA).size(), 3);
    // DecodeList keeps the stored order, newest first, so A sits at index 2.
    const QList<Item> kept = TFileOffers::DecodeList(b.client->roster().user(kA)->PendingOffers);
    EXPECT_EQ(captions(kept), (QStringList{QStringLiteral("C.txt"), QStringLiteral("B.txt"), QStringLiteral("A.txt")}));
    EXPECT_EQ(kept.at(2).path, paths[0]);
    EXPECT_EQ(kept.at(2).type, QStringLiteral("文件"));
}

TEST(OffersRules, TheAddRule)
{
    QTemporaryDir dir;
    test::TempDataRoot root;
    TDMOperate store;
    ASSERT_TRUE(test::openFreshStore(store));
    // A quiet session needs no peer, and paths that do not exist are still accepted.
    auto session = test::quietSession(store, kA);
    TFileOffers &o = session->offers();
    const QString file = dir.filePath(QStringLiteral("f.txt"));
    ASSERT_TRUE(writeFile(file, "f"));
    // base has 13 characters, so padding it to 250 characters is added and padding to 251 is
    // rejected. In GBK, 118 wide characters take 236 bytes: 13 + 236 + 1 = 250 passes and 13 + 236
    // + 2 = 251 fails.
    const QString base = QStringLiteral("/nonexistent/");
    struct Case {
        QString path;
        TFileOffers::AddResult result;
    } cases[] = {
        {base + QString(250 - base.size(), u'a'), TFileOffers::AddResult::Added},
        {base + QString(251 - base.size(), u'b'), TFileOffers::AddResult::TooLong},
        // Two bytes a character in GBK.
        {base + QString(118, u'文') + QStringLiteral("c"), TFileOffers::AddResult::Added},
        {base + QString(118, u'文') + QStringLiteral("dd"), TFileOffers::AddResult::TooLong},
        {file, TFileOffers::AddResult::Added},
        {file, TFileOffers::AddResult::Duplicate},
        {dir.path(), TFileOffers::AddResult::Added},
        {dir.path(), TFileOffers::AddResult::Duplicate},
        {dir.path() + u'\\', TFileOffers::AddResult::Duplicate},
        {QStringLiteral("/"), TFileOffers::AddResult::WholeDisk},
    };
    // A trailing backslash does not make a folder new again, and the root is refused as a whole
    // disk.
    for (const Case &c : cases)
        EXPECT_EQ(o.AddToSendList(kB, c.path), c.result) << c.path.toStdString();
    // Four of the ten were added: the two long paths, the file and the folder.
    EXPECT_EQ(o.sendList(kB).size(), 4);
    EXPECT_EQ(o.sendList(kB).at(2).type, QStringLiteral("文件"));
    EXPECT_EQ(o.sendList(kB).at(3).path, dir.path() + u'\\');
}

TEST(OffersRules, OfferTextIsParsedDefensively)
{
    const QString good = QStringLiteral("*Name*:a.txt*Type*:文件*Path*:/x/a.txt*/*");
    struct Case {
        QString text;
        int count;
    } cases[] = {
        {good, 1},
        {good + good + QStringLiteral("*Name*:d*Type*:目录*Path*:/x/d\\*/*"), 3},
        {QStringLiteral("*Name*:a*Type*:磁盘*Path*:/a*/*") + good, 1}, // unknown type dropped
        {QStringLiteral("*Name*:d*Type*:目录*Path*:/x/d*/*"), 0},      // a folder path ends in "\"
        {QStringLiteral("*Name*:*Type*:文件*Path*:/a*/*"), 0},         // no caption
        {good + QStringLiteral("*Name*:b*Type*:文件*Path*:/b"), 1},    // unterminated tail
        {QStringLiteral("junk") + good, 0},
        {good.repeated(TFileOffers::kMaxOffers + 50), TFileOffers::kMaxOffers},
        {QStringLiteral("*Name*:") + QString(TFileOffers::kMaxCaption + 1, u'n') +
             QStringLiteral("*Type*:文件*Path*:/a*/*"),
         0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFileOffers::ParseOfferText(c.text).size(), c.count) << c.text.left(80).toStdString();
    // Building and then parsing reverses the order, so d, which was built second, comes first.
    const QList<Item> round = TFileOffers::ParseOfferText(
        TFileOffers::BuildOfferText({{QStringLiteral("a"), QStringLiteral("文件"), QStringLiteral("/a")},
                                     {QStringLiteral("d"), QStringLiteral("目录"), QStringLiteral("/d\\")}}));
    ASSERT_EQ(round.size(), 2);
    EXPECT_EQ(round[0].caption, QStringLiteral("d"));
    EXPECT_EQ(round[1].path, QStringLiteral("/a"));
}

TEST(OffersRules, NamesFromOffersArePlainNames)
{
    // PlainName keeps only the last component, split on either separator, and returns empty for
    // "..", "." and "/".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a.txt"), QStringLiteral("a.txt")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("C:\\x\\y.doc"), QStringLiteral("y.doc")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("/"), QString()},
        {QStringLiteral("."), QString()},
        {QStringLiteral("dir\\"), QStringLiteral("dir")},
    };
    for (const auto &[in, want] : cases)
        EXPECT_EQ(TFileOffers::PlainName(in), want) << in.toStdString();
}

} // namespace
