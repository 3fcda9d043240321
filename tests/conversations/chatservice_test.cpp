// SPDX-License-Identifier: GPL-3.0-or-later
// One-to-one chats between whole sessions on loopback addresses: storing,
// the pending list, showing, picture fetching, delivery failures and shakes.
#include "loopbackhost.h"
#include "testsupport.h"

#include "common/datafolders.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/core/picturefetcher.h"
#include "conversations/core/unreadqueue.h"
#include "files/core/transferhead.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "transport/core/udpobject.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// Fixed keys for the three peers. kC is never started as a session; it appears only through an
// applied card or a raw datagram.
const QString kA = QStringLiteral("AAAA00000001");
const QString kB = QStringLiteral("BBBB00000002");
const QString kC = QStringLiteral("CCCC00000003");
// A nonzero port turns on picture serving in makeHosts. The fake server in the picture test
// listens on this same port.
constexpr quint16 kFilePort = 21112;
const QChar kNul(0);

// Brackets a token in NUL marks, the form an embedded object takes inside chat content;
// object("5") is NUL, 5, NUL.
QString object(const QString &token)
{
    return kNul + token + kNul;
}

// One encoded transfer header carrying the given command and declared size. The name x is
// arbitrary because the fake server never reads it back.
QByteArray reply(quint8 cmd, qint64 size)
{
    TTransferHead h;
    h.Cmd = cmd;
    h.Size = size;
    h.setName(QStringLiteral("x"));
    return encodeTransferHead(h);
}

// A colleague's card as it arrives (address: where the card says it is).
TUserCard peerCard(const QString &mac, const QString &name, const QString &ip)
{
    // Head 3 and status 1 are fixed. UserIP is only what the card claims; ApplyUserCard gets the
    // source address separately.
    TUserCard c;
    c.UserMac = mac;
    c.UserName = name;
    c.UserIP = ip;
    c.UserHead = QStringLiteral("3");
    c.UserPCName = name + QStringLiteral("-pc");
    c.status = 1;
    return c;
}

// Every file below folder, relative to it.
QSet<QString> filesBelow(const QString &folder)
{
    // Hidden and system files and all subfolders are included, so a stray file written anywhere
    // below the folder is seen.
    QSet<QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(folder).relativeFilePath(it.next()));
    return files;
}

// Two sessions talk over loopback: b on the data root's store, a on its own.
struct Host : test::LoopbackHost {
    TChatService &chat() { return client->chat(); }
};

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh data root, and dm opens its store inside it. Host b later shares
        // that store, so received rows can be read straight from dm.
        root = std::make_unique<test::TempDataRoot>();
        ASSERT_TRUE(test::openFreshStore(dm));
        // Fetched pictures land in this folder, so it must exist before any picture arrives.
        QDir().mkpath(paths::receiveFaceFolder());
    }
    void TearDown() override
    {
        // Both sessions stop here, before the global settings are reset and before the store and
        // data root are destroyed.
        for (Host *h : {&a, &b})
            h->client.reset();
        // SysInfo is global, and tests switch pop-ups and shakes on. Restoring the defaults keeps
        // each test independent.
        SysInfo = TQorSysInfo();
    }
    // a: 甲 on its own store; b: 乙 on the data root's store. Broadcasts do
    // not cross 127.0.0.x, so each side's broadcast address is the other.
    void makeHosts(const QString &ipA, const QString &ipB, bool files = false)
    {
        // a gets a private store while b uses dm, so each side's rows stay apart.
        ASSERT_TRUE(a.makeOwnStore());
        b.dm = &dm;
        a.ip = b.peerIp = ipA;
        b.ip = a.peerIp = ipB;
        a.mac = kA;
        b.mac = kB;
        a.name = QStringLiteral("甲");
        b.name = QStringLiteral("乙");
        // Port 0 leaves file serving off for tests that need no pictures.
        m_filePort = files ? kFilePort : 0;
        ASSERT_TRUE(a.start(m_filePort));
        ASSERT_TRUE(b.start(m_filePort));
    }
    void meet()
    {
        // Only a broadcasts. The wait lasts until each roster holds the other peer as online,
        // within waitUntil's default limit.
        a.client->presence().BroadcastPresence(mtOnline, true);
        ASSERT_TRUE(test::waitUntil([&] {
            const TUserObject *ua = b.client->roster().user(kA);
            const TUserObject *ub = a.client->roster().user(kB);
            return ua && ua->online && ub && ub->online;
        }));
    }
    // A failed query fails the test, but the rows read so far are still returned.
    static QList<TStoredMessage> unread(TDMOperate &store, const QString &mac)
    {
        QList<TStoredMessage> rows;
        EXPECT_TRUE(store.GetUnreadUserMessages(mac, rows));
        return rows;
    }
    static QList<TStoredMessage> history(TDMOperate &store, const QString &mac)
    {
        // Only the peer key is set; every other filter field keeps its default.
        THistoryFilter f;
        f.key = mac;
        QList<TStoredMessage> rows;
        EXPECT_TRUE(store.GetUserHistory(f, rows));
        return rows;
    }

    std::unique_ptr<test::TempDataRoot> root;
    TDMOperate dm;
    Host a, b;
    quint16 m_filePort = 0;
};

TEST_F(ChatTest, AChatWithAPictureIsStoredUnreadThenShownAndItsPictureFetched)
{
    // Pop-ups are off by default, and this test expects exactly one.
    SysInfo.S_PopMsg = true;
    // The receiver's file requests leave from 127.0.0.1: the address the
    // sender offers the picture to.
    makeHosts(QStringLiteral("127.0.41.2"), QStringLiteral("127.0.0.1"), true);
    meet();
    QSignalSpy popups(&b.chat().unread(), &TUnreadQueue::popupRequested);

    // A 24x16 PNG is written into a's folder and given picture code 100000 by the lookup lambda.
    // Token 5 stays an emoticon.
    const QByteArray picture = test::pngBytes(24, 16);
    const QString source = a.dir->filePath(QStringLiteral("shot.png"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(picture) == picture.size());
    f.close();
    const TPreparedContent prepared = PrepareForSending(
        QStringLiteral("你好 /se") + object(QStringLiteral("5")) + object(QStringLiteral("100000")),
        [&](int code) { return code == 100000 ? source : QString(); }, kA, a.dir->filePath(QStringLiteral("SendFace")),
        QDateTime::currentDateTime());
    // Only the picture was copied, so its copied path is the one sent file. Its plain file name is
    // what b will fetch and store.
    ASSERT_EQ(prepared.sentFiles.size(), 1);
    const QString token = prepared.sentFiles.first();
    const QString name = pictureNameOfToken(token);
    ASSERT_FALSE(name.isEmpty());
    ASSERT_EQ(a.chat().SendChat(kB, prepared, TFontBlock::defaultBlock()), TChatService::SendResult::Sent);

    // Stored unread with the datagram's source, pending, announced.
    ASSERT_TRUE(test::waitUntil([&] { return b.chat().unread().entry(kA) != nullptr; }));
    // b's store must hold one unread row: sender IP equal to a's address, a's and b's names,
    // IsSend 0 for received, and content that decodes to exactly what a sent.
    const QList<TStoredMessage> rows = unread(dm, kA);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].SendIP, a.ip);
    EXPECT_EQ(rows[0].SendName, QStringLiteral("甲"));
    EXPECT_EQ(rows[0].name, QStringLiteral("乙"));
    EXPECT_EQ(rows[0].IsSend, 0);
    EXPECT_EQ(DecodeStored(rows[0].SendMsg), prepared.outgoing);
    EXPECT_EQ(b.chat().unread().entry(kA)->count, 1);
    EXPECT_TRUE(b.client->roster().isBlinking(kA));
    ASSERT_EQ(popups.size(), 1);
    // Popup arguments are the title, a body built from the PopupSummary of the content summary,
    // and the peer key at index 3.
    EXPECT_EQ(popups[0][0].toString(), QStringLiteral("新消息"));
    EXPECT_EQ(popups[0][1].toString(),
              QStringLiteral("\n\r甲：\n\r\n\r ") + PopupSummary(QStringLiteral("你好 /se[表情][图片]")));
    EXPECT_EQ(popups[0][3].toString(), kA);

    // Opening ends the announcement; the rows show once the view is ready.
    TConversationModel *model = b.chat().OpenConversation(kA);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(b.chat().unread().entry(kA), nullptr);
    EXPECT_FALSE(b.client->roster().isBlinking(kA));
    // The conversation exists, but its model stays empty until the view is declared ready.
    EXPECT_EQ(model->rowCount(), 0);
    QSignalSpy arrived(model, &TConversationModel::pictureArrived);
    // After setViewReady the stored row is shown with its picture token, the store has no unread
    // rows left, and the picture is fetched.
    b.chat().setViewReady(kA);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(model->at(0).fromPeer);
    EXPECT_EQ(model->at(0).content, prepared.outgoing);
    EXPECT_EQ(model->at(0).pictures, QStringList{token});
    EXPECT_TRUE(unread(dm, kA).isEmpty());

    // The picture travels over TCP from a's file port, so up to 10 s is allowed. The signal gives
    // the picture name and its local path in ReceiveFace.
    ASSERT_TRUE(test::waitUntil([&] { return arrived.size() == 1; }, 10000));
    const QString local = paths::receiveFaceFolder() + name;
    EXPECT_EQ(arrived[0][0].toString(), name);
    EXPECT_EQ(arrived[0][1].toString(), local);
    QFile got(local);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), picture);
    // A completed fetch leaves nothing behind in the temp folder.
    EXPECT_TRUE(filesBelow(paths::tempFolder()).isEmpty());
}

TEST_F(ChatTest, ThreeChatsGiveOneEntryAndOneBlinkingHeadWhichSurviveARestart)
{
    SysInfo.S_PopMsg = true;
    makeHosts(QStringLiteral("127.0.42.2"), QStringLiteral("127.0.42.3"));
    meet();
    QSignalSpy popups(&b.chat().unread(), &TUnreadQueue::popupRequested);
    const QStringList texts{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
    for (const QString &t : texts)
        ASSERT_EQ(a.chat().SendText(kB, t, TFontBlock::defaultBlock()), TChatService::SendResult::Sent);
    // All three chats must be stored before the queue is checked.
    ASSERT_TRUE(test::waitUntil([&] { return unread(dm, kA).size() == 3; }));
    // Three chats from one peer make a single queue entry. The display text carries the count 3,
    // the tray hint pads the name, and only a's head blinks.
    auto check = [&] {
        const TUnreadQueue &q = b.chat().unread();
        ASSERT_EQ(q.entries().size(), 1);
        EXPECT_EQ(q.data(q.index(0), Qt::DisplayRole).toString(), QStringLiteral("甲(3)"));
        EXPECT_EQ(q.TrayHint(QStringLiteral("Qor")), QStringLiteral("甲              (3)\n\r"));
        EXPECT_EQ(b.client->roster().blinkingUsers(), QStringList{kA});
    };
    check();
    EXPECT_EQ(popups.size(), 3);

    // A restart finds the same list, without pop-ups.
    ASSERT_TRUE(b.start(m_filePort));
    QSignalSpy popupsAfter(&b.chat().unread(), &TUnreadQueue::popupRequested);
    check();
    EXPECT_EQ(popupsAfter.size(), 0);
    // The restarted session has to see a online again before the conversation is opened.
    meet();
    TConversationModel *model = b.chat().OpenConversation(kA);
    b.chat().setViewReady(kA);
    // The three rows show in send order. Opening clears both the in-memory queue and the store's
    // unread flags.
    ASSERT_EQ(model->rowCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(model->at(i).content, texts[i]);
    EXPECT_TRUE(b.chat().unread().isEmpty());
    EXPECT_TRUE(unread(dm, kA).isEmpty());
}

TEST_F(ChatTest, AChatToASilentAddressGivesExactlyOneFailureNotice)
{
    // The fake clock drives the wait for acknowledgement, so the test never sleeps for eight real
    // seconds.
    test::FakeClock fake;
    makeHosts(QStringLiteral("127.0.43.2"), QStringLiteral("127.0.43.3"));
    const TUserCard c = peerCard(kC, QStringLiteral("丙"), QStringLiteral("127.0.43.9")); // nobody listens there
    // The card's address is where a sends. Nobody listens there, so no acknowledgement ever comes
    // back.
    a.client->roster().ApplyUserCard(c, c.UserIP);
    QSignalSpy failed(&a.chat(), &TChatService::deliveryFailed);
    QSignalSpy popups(&a.chat().unread(), &TUnreadQueue::popupRequested);
    SysInfo.S_PopMsg = true;

    const QString text = QStringLiteral("hi") + object(QStringLiteral("5"));
    ASSERT_EQ(a.chat().SendText(kC, text, TFontBlock::defaultBlock()), TChatService::SendResult::Sent);
    // 8001 ms of fake time passes while the send waits. The failure must then be reported exactly
    // once.
    fake.advance(8001);
    ASSERT_TRUE(test::waitUntil([&] { return failed.size() == 1; }));
    // Reported once: nothing waits for an acknowledgement any more.
    EXPECT_EQ(a.client->engine()->stats().awaitingAck, 0);
    const QString notice = QStringLiteral("你刚刚给 丙 发送消息:hi[表情] 失败！");
    EXPECT_EQ(failed[0][0].toString(), kC);
    EXPECT_EQ(failed[0][1].toString(), notice);
    // The failure is kept in a's own store as an unread row with IsSend 2, holding the notice. It
    // is queued and popped up like a received chat.
    QList<TStoredMessage> rows = unread(*a.dm, kC);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].IsSend, 2);
    EXPECT_EQ(DecodeStored(rows[0].SendMsg), QStringLiteral("消息：") + notice);
    ASSERT_NE(a.chat().unread().entry(kC), nullptr);
    EXPECT_EQ(a.chat().unread().entry(kC)->count, 1);
    ASSERT_EQ(popups.size(), 1);

    // With the conversation showing, a file offer's failure shows there at once.
    TConversationModel *model = a.chat().OpenConversation(kC);
    a.chat().setViewReady(kC);
    ASSERT_EQ(model->rowCount(), 1);
    // A file-offer header makes the notice speak of a file, and the name x.txt does not appear in
    // it. With the view ready the notice goes straight to the model, so the queue stays empty and
    // no second pop-up comes; deliveryFailed still fires.
    a.chat().ReportDeliveryFailure(kC, QStringLiteral("x.txt"),
                                   encodeMsgHeader(buildMsgHeader(mtFileOffer, QStringLiteral("甲"), kA)));
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(model->at(1).notice);
    EXPECT_EQ(model->at(1).content, QStringLiteral("消息：你刚刚给 丙 发送文件失败！"));
    EXPECT_TRUE(a.chat().unread().isEmpty());
    EXPECT_EQ(popups.size(), 1);
    EXPECT_EQ(failed.size(), 2);
}

TEST_F(ChatTest, SendResults)
{
    makeHosts(QStringLiteral("127.0.44.2"), QStringLiteral("127.0.44.3"));
    meet();
    TConversationModel *model = a.chat().OpenConversation(kB);
    a.chat().setViewReady(kB);
    // 500 characters of two GBK bytes each make 1000 bytes, which is accepted. One more byte is
    // TooLong, while spaces around the text do not count towards the limit.
    const QString thousand(500, QChar(0x6C49)); // 汉: 2 bytes each
    using R = TChatService::SendResult;
    const struct {
        QString mac, text;
        R result;
    } cases[] = {
        {kB, QString(), R::Empty},
        {kB, QStringLiteral(" \r\n "), R::Empty},
        {kB, thousand + QLatin1Char('a'), R::TooLong},
        {kB, QStringLiteral("  ") + thousand + QStringLiteral("  "), R::Sent},
        {kC, QStringLiteral("hi"), R::UnknownPeer},
    };
    // The empty, over-long and unknown-peer cases must neither store nor show anything. Only the
    // one Sent case does.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(a.chat().SendText(c.mac, c.text, TFontBlock::defaultBlock()), c.result);
    }
    // b receives only the one message that was sent.
    ASSERT_TRUE(test::waitUntil([&] { return unread(dm, kA).size() == 1; }));
    EXPECT_EQ(DecodeStored(unread(dm, kA)[0].SendMsg).trimmed(), thousand);
    // Only the sent message was stored (read) and shown; the peer comes first in the recent contacts.
    const QList<TStoredMessage> sent = history(*a.dm, kB);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].IsSend, 1);
    EXPECT_EQ(sent[0].IsRead, 1);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_FALSE(model->at(0).fromPeer);
    EXPECT_EQ(a.client->roster().recentContacts().first().key, kB);

    // Once b is marked offline, chats and shakes are refused before anything is stored or shown,
    // so the row counts stay at one.
    a.client->roster().MarkOffline(kB);
    EXPECT_EQ(a.chat().SendText(kB, QStringLiteral("hi"), TFontBlock::defaultBlock()), R::Offline);
    EXPECT_EQ(a.chat().SendShake(kB), TChatService::ShakeResult::Offline);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(history(*a.dm, kB).size(), 1);
}

TEST_F(ChatTest, ShakesObeyTheSettingAndLockForTwoSeconds)
{
    // The fake clock measures the two-second shake lock without real waiting.
    test::FakeClock fake;
    makeHosts(QStringLiteral("127.0.45.2"), QStringLiteral("127.0.45.3"));
    meet();
    QSignalSpy shakes(&b.chat(), &TChatService::shakeArrived);
    QSignalSpy chats(&b.chat(), &TChatService::chatReceived);
    using S = TChatService::ShakeResult;

    // Off: nothing changes (the chat sent after it shows it was handled).
    ASSERT_EQ(a.chat().SendShake(kB), S::Sent);
    ASSERT_EQ(a.chat().SendText(kB, QStringLiteral("x"), TFontBlock::defaultBlock()), TChatService::SendResult::Sent);
    ASSERT_TRUE(test::waitUntil([&] { return chats.size() == 1; }));
    EXPECT_EQ(shakes.size(), 0);
    // With shaking off, b opens no conversation and the chat stays unread.
    EXPECT_EQ(b.chat().conversation(kA), nullptr);
    EXPECT_EQ(unread(dm, kA).size(), 1);

    // On, and locked for 2 s after each shake sent.
    SysInfo.S_IsShake = true;
    // The lock dates from the shake sent while the setting was off. It holds 1999 ms later and is
    // gone at exactly 2000 ms.
    EXPECT_EQ(a.chat().SendShake(kB), S::Locked);
    fake.advance(1999);
    EXPECT_EQ(a.chat().SendShake(kB), S::Locked);
    fake.advance(1);
    EXPECT_EQ(a.chat().SendShake(kB), S::Sent);
    ASSERT_TRUE(test::waitUntil([&] { return shakes.size() == 1; }));
    // The shake opens b's conversation with a, whose two rows are the earlier chat and then the
    // shake notice.
    TConversationModel *model = b.chat().conversation(kA);
    ASSERT_NE(model, nullptr);
    b.chat().setViewReady(kA);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->at(1).content, QStringLiteral("消息：甲 给你发了闪屏振动"));
    EXPECT_TRUE(model->at(1).notice);
    // 5526612 is 0x545454, the grey notice colour that MessageHtml also uses for notices.
    EXPECT_EQ(model->at(1).font.colour, 5526612);

    // The sender's own notice, stored and shown in its conversation.
    TConversationModel *own = a.chat().conversation(kB);
    ASSERT_NE(own, nullptr);
    a.chat().setViewReady(kB);
    ASSERT_GE(own->rowCount(), 1);
    EXPECT_EQ(own->at(own->rowCount() - 1).content, QStringLiteral("消息：你给 乙 发送了一个闪屏振动"));
    EXPECT_EQ(history(*a.dm, kB).last().IsSend, 2);
}

TEST_F(ChatTest, HostilePictureTokensFetchNothingOutsideReceiveFace)
{
    // An address that no session owns. Both the fake TCP server and the raw UDP sender bind to it.
    const QString hostileIp = QStringLiteral("127.0.46.2");
    makeHosts(QStringLiteral("127.0.46.4"), QStringLiteral("127.0.46.3"), true);
    // Its card names another address; pictures come only from where the chat came from.
    b.client->roster().ApplyUserCard(peerCard(kC, QStringLiteral("坏人"), QStringLiteral("127.0.46.9")), hostileIp);

    // Serves bytes for whatever it is asked; declares too much for "big.png".
    QStringList requests;
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // Each connection answers a single request. Once a full header is available it records the
        // requested name and replies, and the answered property makes later reads ignored.
        while (QTcpSocket *s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
                if (s->bytesAvailable() < TTransferHead::kSize || s->property("answered").toBool())
                    return;
                s->setProperty("answered", true);
                const QString name = decodeTransferHead(s->read(TTransferHead::kSize))->name();
                requests << name;
                const QByteArray data("not yours");
                // For big.png it declares a 33 MiB total, then sends 9 bytes and never an end
                // mark. Every other name gets its 9 bytes followed by cmdOver.
                if (name == QLatin1String("big.png"))
                    s->write(reply(TTransferHead::cmdTotal, qint64(33) << 20) + reply(TTransferHead::cmdFile, 9) +
                             data);
                else
                    s->write(reply(TTransferHead::cmdFile, data.size()) + data + reply(TTransferHead::cmdOver, 0));
            });
        }
    });
    ASSERT_TRUE(server.listen(QHostAddress(hostileIp), kFilePort));
    // Snapshot of every file under the data root, so that only files added by the fetch are
    // checked afterwards.
    const QSet<QString> before = filesBelow(root->path());

    // The tokens are a backslash path with parent steps, an absolute path, a bare parent name, a
    // folder with a trailing backslash, and two plain names.
    const QStringList tokens{QStringLiteral("..\\..\\x"),  QStringLiteral("/etc/passwd"), QStringLiteral(".."),
                             QStringLiteral("C:\\pics\\"), QStringLiteral("big.png"),     QStringLiteral("ok.png")};
    QString content = QStringLiteral("看");
    for (const QString &t : tokens)
        content += object(t);
    // A raw UDP object speaking as kC, bound to hostileIp so the chat datagram's source address is
    // that one.
    TUdpObject hostile(encodeMsgHeader(buildMsgHeader(mtAck, QStringLiteral("坏人"), kC)));
    hostile.SetBindAddress(QHostAddress(hostileIp));
    hostile.SetPort(21111);
    ASSERT_TRUE(hostile.SetActive(true));
    hostile.Send(b.ip, kB, content, {}, {}, encodeFontBlock(TFontBlock::defaultBlock()),
                 encodeMsgHeader(buildMsgHeader(mtChat, QStringLiteral("坏人"), kC)), 77);
    ASSERT_TRUE(test::waitUntil([&] { return unread(dm, kC).size() == 1; }));

    TConversationModel *model = b.chat().OpenConversation(kC);
    QSignalSpy arrived(model, &TConversationModel::pictureArrived);
    b.chat().setViewReady(kC);
    // Four pictures end. The bare parent name and the trailing-backslash token have no file name,
    // so they are neither requested nor reported.
    ASSERT_TRUE(test::waitUntil([&] { return arrived.size() == 4; }, 10000));
    QMap<QString, bool> fetched;
    for (const QList<QVariant> &args : arrived)
        fetched.insert(args[0].toString(), !args[1].toString().isEmpty());
    // Only the last path part becomes the local name. big.png ends with an empty path, which means
    // no picture was kept.
    const QMap<QString, bool> expected{{QStringLiteral("x"), true},
                                       {QStringLiteral("passwd"), true},
                                       {QStringLiteral("big.png"), false},
                                       {QStringLiteral("ok.png"), true}};
    EXPECT_EQ(fetched, expected);
    // The server sees the full tokens as written in the content, in content order, not the
    // shortened names.
    EXPECT_EQ(requests, (QStringList{tokens[0], tokens[1], tokens[4], tokens[5]}));
    // Every new file lies in ReceiveFace.
    const QString receive = QDir(root->path()).relativeFilePath(paths::receiveFaceFolder());
    // Paths are relative to the data root, so each must begin with ReceiveFace's relative path and
    // a slash.
    QSet<QString> added = filesBelow(root->path()) - before;
    for (const QString &f : added)
        EXPECT_TRUE(f.startsWith(receive + QLatin1Char('/'))) << f.toStdString();
    // ReceiveFace ends with exactly the three completed names; nothing of big.png is left there.
    EXPECT_EQ(filesBelow(paths::receiveFaceFolder()),
              (QSet<QString>{QStringLiteral("x"), QStringLiteral("passwd"), QStringLiteral("ok.png")}));
}

TEST(PictureFetcher, TheQueueIsBoundedAndEveryPictureEnds)
{
    test::TempDataRoot root;
    // A bare model for kA with no session behind it; the fetcher reports into it directly.
    TConversationModel model(kA);
    QSignalSpy arrived(&model, &TConversationModel::pictureArrived);
    TPictureFetcher fetcher(model, 1); // nobody listens on port 1
    // An address that cannot be parsed fails the picture synchronously, before enqueue returns.
    fetcher.enqueue(QStringLiteral("not an address"), {QStringLiteral("a.png")});
    ASSERT_EQ(arrived.size(), 1); // shown missing at once

    QStringList tokens;
    for (int i = 0; i < 300; ++i)
        tokens << QStringLiteral("C:\\p\\%1.png").arg(i);
    tokens << tokens.first(); // named twice, fetched once
    // Of the 300 distinct tokens, all beyond kMaxQueued are reported missing at once, and the
    // repeated first token adds nothing.
    fetcher.enqueue(QStringLiteral("127.0.47.2"), tokens);
    EXPECT_EQ(arrived.size(), 1 + 300 - TPictureFetcher::kMaxQueued);
    // The waiting entries plus the one in flight fill the cap exactly.
    EXPECT_EQ(fetcher.queued() + (fetcher.busy() ? 1 : 0), TPictureFetcher::kMaxQueued);
    // Every queued fetch fails on the refused port, giving 301 reports in all. 60 s allows for the
    // fetches running one after another.
    ASSERT_TRUE(test::waitUntil([&] { return arrived.size() == 301; }, 60000));
    for (const QList<QVariant> &args : arrived)
        EXPECT_TRUE(args[1].toString().isEmpty());
    EXPECT_FALSE(fetcher.busy());
}

TEST(UnreadQueue, PopupKeepTimeIsAtLeastThreeSeconds)
{
    // Stored values below three are raised to three; larger ones are kept as they are.
    for (const auto &[stored, seconds] : {std::pair{0, 3}, {2, 3}, {3, 3}, {7, 7}}) {
        SysInfo.S_PopKeepTime = quint16(stored);
        EXPECT_EQ(TUnreadQueue::popupSeconds(), seconds);
    }
    // Restores the global settings changed by the loop.
    SysInfo = TQorSysInfo();
}

} // namespace
