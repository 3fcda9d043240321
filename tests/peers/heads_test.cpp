// SPDX-License-Identifier: GPL-3.0-or-later
// Peers' heads and photos: where they are fetched from, how much a server may
// write, where they are kept, and how they are decoded.
#include "testsupport.h"

#include "common/datafolders.h"
#include "files/core/transferhead.h"
#include "peers/core/heads.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "transport/core/udpevents.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace qor;
using qor::test::writeFile;

namespace {

// Twelve-character MAC keys for the local session (kSelf) and two test peers; some tests build
// their own per-case keys instead.
const QString kSelf = QStringLiteral("AAAAAAAAAAAA");
const QString kB = QStringLiteral("BBBBBBBBBBBB");
const QString kC = QStringLiteral("CCCCCCCCCCCC");
// Loopback address that PictureServer listens on, and the default datagram source in dispatch, so
// a download started by a dispatched card is aimed at the test server.
const QString kServerIp = QStringLiteral("127.0.0.1");

// Encodes a single transfer head. The server scripts join several of these with raw payload bytes
// to stage a cmdTotal, cmdFile, data, cmdOver exchange, or a malformed one.
QByteArray reply(quint8 cmd, qint64 size, const QString &name = QStringLiteral("x"))
{
    TTransferHead h;
    h.Cmd = cmd;
    h.Size = size;
    h.setName(name);
    return encodeTransferHead(h);
}

// Encodes a square monochrome image as PNG in memory. A side of 40 gives a picture accepted as a
// custom head, and 2000 gives one refused as too large in pixels.
QByteArray pngBytes(int side)
{
    QImage image(side, side, QImage::Format_Mono);
    image.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers every request with what script writes to the socket.
struct PictureServer {
    // Runs script once per accepted socket, and only after at least TTransferHead::kSize bytes of
    // request have arrived. The "answered" property stops later readyRead signals on that socket
    // from running it again.
    explicit PictureServer(std::function<void(QTcpSocket *)> script) : m_script(std::move(script))
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (s->bytesAvailable() >= TTransferHead::kSize && !s->property("answered").toBool()) {
                        s->setProperty("answered", true);
                        m_script(s);
                    }
                });
            }
        });
        // No port is given, so the system picks a free one; callers check isListening() and pass
        // serverPort() on to the heads code.
        server.listen(QHostAddress(kServerIp));
    }
    QTcpServer server;

private:
    std::function<void(QTcpSocket *)> m_script;
};

class HeadsTest : public ::testing::Test {
protected:
    // Each test gets a fresh data root, store and session. The head folder is created up front
    // because some tests write pictures into it before any card arrives.
    void SetUp() override
    {
        root = std::make_unique<test::TempDataRoot>();
        ASSERT_TRUE(test::openFreshStore(dm));
        client = test::quietSession(dm, kSelf);
        client->loadRoster();
        QDir().mkpath(paths::userHeadFolder());
    }
    // Builds an online card whose UserIP differs from every dispatch source, so tests can tell
    // which address was used. UserHead "3" is the built-in index expected back when a custom head
    // is refused.
    static TUserCard card(const QString &mac, const QString &inHead, const QString &photo = QString())
    {
        TUserCard c;
        c.UserMac = mac;
        c.UserName = QStringLiteral("u");
        c.UserIP = QStringLiteral("10.0.0.99"); // what the sender wrote
        c.UserHead = QStringLiteral("3");
        c.UserInHead = inHead;
        c.UserPhoto = photo;
        c.status = 1;
        return c;
    }
    // Feeds the card to the router as a received datagram. It carries a header of the given type
    // with the card's MAC as sender key, the encoded card, the default font block and a
    // zero-filled group card, with sourceIp as its origin.
    void dispatch(quint16 type, const TUserCard &c, const QString &sourceIp = kServerIp)
    {
        TUdpMessage m;
        m.kind = 201;
        m.sourceIp = sourceIp;
        m.header = encodeMsgHeader(buildMsgHeader(type, QStringLiteral("u"), c.UserMac, QString()));
        m.userCard = encodeUserCard(c);
        m.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
        m.groupCard = QByteArray(kGroupCardSize, 0);
        client->router().Dispatch(m);
    }
    // True once the download queue is empty and no background work runs; false after 10 s, which
    // callers turn into a failed ASSERT.
    bool downloadsDone()
    {
        return test::waitUntil(
            [&] { return client->heads().headDownloads().isEmpty() && !client->heads().backgroundBusy(); }, 10000);
    }
    // Lists plain file names directly in folder, without recursing; a missing folder yields an
    // empty list.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList names;
        const QDir dir(folder);
        for (const QFileInfo &fi : dir.entryInfoList(QDir::Files))
            names << fi.fileName();
        return names;
    }

    std::unique_ptr<test::TempDataRoot> root;
    TDMOperate dm;
    std::unique_ptr<TQorClient> client;
};

TEST_F(HeadsTest, PicturesAreFetchedFromWhereTheCardCameFrom)
{
    for (quint16 type : {mtOnline, mtPresenceQuery, mtUserInfo}) {
        SCOPED_TRACE(type);
        const QString mac = QStringLiteral("K%1").arg(type);
        dispatch(type, card(mac, QStringLiteral("face.png"), QStringLiteral("photo.jpg")), QStringLiteral("10.0.0.7"));
        const QList<THeadDownload> &q = client->heads().headDownloads();
        // Earlier iterations may still have entries queued, so only the last two, added by this
        // dispatch, are checked.
        ASSERT_GE(q.size(), 2);
        for (const THeadDownload &d : {q.at(q.size() - 2), q.last()}) {
            EXPECT_EQ(d.peerIp, QStringLiteral("10.0.0.7"));
            EXPECT_TRUE(d.localFile.startsWith(THeads::peerFolder(mac))) << d.localFile.toStdString();
        }
        // The roster keeps the card's address as before.
        EXPECT_EQ(client->roster().user(mac)->card.UserIP,
                  type == mtUserInfo ? QStringLiteral("10.0.0.7") : QStringLiteral("10.0.0.99"));
    }
}

// Five scripted replies are tried. Only the small, well-formed picture may be saved and announced
// once through headChanged. A huge declared total, an oversized single file, files summing past
// the limit and a slow trickle must all leave no file, whole or partial.
TEST_F(HeadsTest, AServerCannotWriteMoreThanAPictureNeeds)
{
    const QByteArray good = pngBytes(40);
    // 800 KiB; two chunks plus 448 KiB make exactly 2 MiB, and two chunks alone make 1600 KiB.
    const QByteArray chunk(800 << 10, 'x');
    struct Case {
        const char *what;
        std::function<void(QTcpSocket *)> script;
        bool arrives;
    };
    const Case cases[] = {
        {"a small picture",
         [&](QTcpSocket *s) {
             s->write(reply(TTransferHead::cmdTotal, good.size()) + reply(TTransferHead::cmdFile, good.size()) + good +
                      reply(TTransferHead::cmdOver, 0));
         },
         true},
        {"declared above the limit",
         [&](QTcpSocket *s) {
             // 300LL << 20 declares 300 MiB in total although only the small file follows, so the
             // refusal has to come from the declared size.
             s->write(reply(TTransferHead::cmdTotal, 300LL << 20) + reply(TTransferHead::cmdFile, good.size()) + good +
                      reply(TTransferHead::cmdOver, 0));
         },
         false},
        {"a file declared above the limit",
         [&](QTcpSocket *s) {
             // Declares 2 << 20 bytes and sends exactly that many (800 + 800 + 448 KiB), so the
             // file is honest about its size and is still refused.
             s->write(reply(TTransferHead::cmdFile, 2 << 20) + chunk + chunk + QByteArray(448 << 10, 'x') +
                      reply(TTransferHead::cmdOver, 0));
         },
         false},
        {"files that together run past it",
         [&](QTcpSocket *s) {
             // Two files, each honestly declared at 800 KiB, for 1600 KiB together.
             s->write(reply(TTransferHead::cmdFile, chunk.size()) + chunk +
                      reply(TTransferHead::cmdFile, chunk.size()) + chunk + reply(TTransferHead::cmdOver, 0));
         },
         false},
        {"a trickle",
         [&](QTcpSocket *s) {
             // Declares 1000 bytes, then sends one byte every 100 ms. Each gap is far below
             // readMs, but the whole file would take 100 s. The timer is parented to the socket
             // and goes with it.
             s->write(reply(TTransferHead::cmdFile, 1000));
             auto *t = new QTimer(s);
             QObject::connect(t, &QTimer::timeout, s, [s] { s->write("x", 1); });
             t->start(100);
         },
         false},
    };
    // readMs sits far above the trickle's 100 ms gaps, so only the 1500 ms total deadline can end
    // that case, which keeps each case short.
    THeads::Timeouts t;
    t.readMs = 5000;
    t.totalMs = 1500;
    client->heads().setTimeouts(t);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new server and port per case; start() is pointed at it and stop() closes the
        // iteration, so no case reaches another's server.
        PictureServer server(c.script);
        ASSERT_TRUE(server.server.isListening());
        client->heads().start(nullptr, server.server.serverPort());
        // A new MAC per case gives an empty peer folder, and the spy, made before the dispatch,
        // counts only this case's signal.
        const QString mac = QStringLiteral("M%1").arg(++n);
        QSignalSpy changed(&client->heads(), &THeads::headChanged);
        dispatch(mtUserInfo, card(mac, QStringLiteral("h.png")));
        ASSERT_TRUE(downloadsDone());
        EXPECT_EQ(filesBelow(THeads::peerFolder(mac)).contains(QStringLiteral("h.png")), c.arrives);
        EXPECT_EQ(changed.size(), c.arrives ? 1 : 0);
        // Nothing lands in the head folder itself, and no partial file stays.
        EXPECT_FALSE(QFile::exists(paths::userHeadFolder() + QStringLiteral("h.png")));
        // filesBelow lists files only, so per-peer subfolders under Peers may exist, but no stray
        // file directly inside it.
        EXPECT_EQ(filesBelow(paths::userHeadFolder() + QStringLiteral("Peers")), QStringList());
        client->heads().stop();
    }
}

// Cards naming files in the user's own head folder or in another peer's folder must never remove
// them. Every queued download must target kB's own folder.
TEST_F(HeadsTest, ACardReachesOnlyThePicturesOfItsOwnPeer)
{
    const QString head = paths::userHeadFolder();
    const QByteArray picture = pngBytes(40);
    writeFile(head + QStringLiteral("own.png"), picture);
    writeFile(head + QStringLiteral("1wn.png"), picture);
    writeFile(head + QStringLiteral("me.jpg"), picture);
    writeFile(THeads::peerFolder(kC) + QStringLiteral("c.png"), picture);
    struct Case {
        const char *inHead, *photo;
    };
    // The cases are: a head naming an own file, a photo naming an own file, a head naming a file
    // in kC's folder, and both fields naming own files.
    const Case cases[] = {{"own.png", ""}, {"", "me.jpg"}, {"c.png", ""}, {"1wn.png", "own.png"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inHead);
        dispatch(mtUserInfo, card(kB, QLatin1String(c.inHead), QLatin1String(c.photo)));
        // The empty card in between makes the code drop the pictures it held for kB, the step that
        // must not touch files outside kB's folder; the third dispatch names them again.
        dispatch(mtUserInfo, card(kB, QString(), QString()));
        dispatch(mtUserInfo, card(kB, QLatin1String(c.inHead), QLatin1String(c.photo)));
        for (const QString &f : {head + QStringLiteral("own.png"), head + QStringLiteral("1wn.png"),
                                 head + QStringLiteral("me.jpg"), THeads::peerFolder(kC) + QStringLiteral("c.png")}) {
            EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
        }
        for (const THeadDownload &d : client->heads().headDownloads())
            EXPECT_TRUE(d.localFile.startsWith(THeads::peerFolder(kB))) << d.localFile.toStdString();
    }
}

// A head too large in pixels or not decodable leaves the roster at the card's built-in index 3,
// while a 40 x 40 picture gets a custom index. A failed decode is then remembered until the file's
// size or modification time changes.
TEST_F(HeadsTest, OversizedOrBrokenHeadsAreNotDecodedAgainUntilTheyChange)
{
    const QString folder = THeads::peerFolder(kB);
    const QString file = folder + QStringLiteral("h.png");
    struct Case {
        const char *what;
        QByteArray bytes;
        bool custom;
    };
    const Case cases[] = {
        {"2000 x 2000", pngBytes(2000), false},
        {"not a picture", QByteArray(3000, 'x'), false},
        {"40 x 40", pngBytes(40), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dispatch(mtUserInfo, card(kB, QString())); // drops the earlier case's files
        // The file is on disk before the card names it.
        writeFile(file, c.bytes);
        dispatch(mtUserInfo, card(kB, QStringLiteral("h.png")));
        const int index = client->roster().user(kB)->headIndex;
        EXPECT_EQ(index >= THeads::kFirstCustomImage, c.custom);
        if (!c.custom) {
            EXPECT_EQ(index, 3);
        }
    }
    // A broken file made good again with the same size and time is not
    // tried again; touched, it is.
    QFile::remove(folder + QStringLiteral("1.png"));
    QByteArray broken(4000, 'x');
    writeFile(file, broken);
    const TRecentContact contact{kB, QStringLiteral("u"), false};
    // After MarkOffline, contactImage derives kB's picture from the file; the broken bytes yield
    // the built-in 3.
    client->roster().MarkOffline(kB);
    EXPECT_EQ(client->heads().contactImage(contact), 3);
    const QDateTime time = QFileInfo(file).lastModified();
    QByteArray good = pngBytes(40);
    // A valid PNG is padded with zeros to the broken file's 4000 bytes and given back the old
    // modification time. Size and time then both match what was recorded, so no new decode is
    // tried.
    good.append(QByteArray(broken.size() - good.size(), '\0'));
    writeFile(file, good);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(client->heads().contactImage(contact), 3);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Moving the time 5 s on counts as a change; the file is decoded again and now yields a
        // custom index.
        ASSERT_TRUE(f.setFileTime(time.addSecs(5), QFileDevice::FileModificationTime));
    }
    EXPECT_GE(client->heads().contactImage(contact), THeads::kFirstCustomImage);
}

} // namespace
