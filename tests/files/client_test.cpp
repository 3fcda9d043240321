// SPDX-License-Identifier: GPL-3.0-or-later
#include "filestestutil.h"

#include "common/gbk.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace qor;
using namespace qor::test;

namespace {

// Builds a head with mark '*' and two zero fields. The replies below use cmd 4 to open with a
// total size, 1 before a file's bytes, 2 for a folder entry and 3 to close.
QByteArray head(quint8 cmd, qint64 size, const QByteArray &name = QByteArray())
{
    return rawHead('*', cmd, size, 0, 0, name);
}

QByteArray randomBytes(qsizetype n)
{
    // The fixed seed gives the same bytes on every run, so a failure reproduces.
    QByteArray b(n, '\0');
    QRandomGenerator rng(42);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(rng.bounded(256));
    return b;
}

// Lists every entry below root, hidden and system ones included, as sorted relative paths. This
// lets .hidden and emptydir take part in tree comparisons.
QStringList listTree(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    out.sort();
    return out;
}

} // namespace

TEST(FileClient, DownloadsAFolderTreeInBothConfigurations)
{
    QTemporaryDir dir;
    // With 64 KiB pieces this file of 307207 bytes takes 5 pieces: 4 full ones of 65536 and a last
    // one of 45063.
    const QByteArray big = randomBytes(300 * 1024 + 7);
    writeFile(dir.filePath("proj/a.txt"), "hello");
    writeFile(dir.filePath("proj/sub/b.txt"), "abc");
    writeFile(dir.filePath("proj/sub/deep/c.bin"), big);
    writeFile(dir.filePath("proj/empty.txt"), "");
    writeFile(dir.filePath("proj/.hidden"), "h");
    QDir().mkpath(dir.filePath("proj/emptydir"));
    ServerFixture server;
    server.server.publications().publish(dir.filePath("proj"));
    // The total counts a.txt (5), b.txt (3), c.bin and .hidden (1); empty.txt adds nothing.
    const qint64 total = 5 + 3 + big.size() + 1;

    auto options = ClientFixture::fastOptions();
    options.pieceBytes = 64 * 1024; // several pieces per file
    options.queueBytes = 128 * 1024;
    auto updater = TFileSendClient::Options::updater();
    updater.tickMs = 20;
    updater.pieceBytes = 64 * 1024;
    // The same download runs once with fastOptions and once with the updater configuration, each
    // into its own folder named by reopenPerPiece.
    for (const auto &o : {options, updater}) {
        const QString target = dir.filePath(o.reopenPerPiece ? "t-updater" : "t-client");
        QDir().mkpath(target);
        ClientFixture c(o);
        // A remote path ending in a backslash asks for a folder, and the local target ends in "/".
        ASSERT_TRUE(c.client.Start("127.0.0.1", server.server.port(), dir.filePath("proj") + "\\", target + "/",
                                   purposeChatFile, 0));
        // waitEnd gives the end code; 1 is a completed download.
        ASSERT_EQ(c.waitEnd(), 1);
        EXPECT_EQ(c.endCount(), 1);
        EXPECT_EQ(readFile(target + "/a.txt"), "hello");
        EXPECT_EQ(readFile(target + "/sub/b.txt"), "abc");
        EXPECT_EQ(readFile(target + "/sub/deep/c.bin"), big);
        EXPECT_EQ(readFile(target + "/empty.txt"), "");
        EXPECT_EQ(listTree(target), listTree(dir.filePath("proj")));
        ASSERT_GE(c.events.size(), 2);
        EXPECT_EQ(c.events.front().kind, ClientEvent::Begin);
        // Begin carries the announced total, and no Progress value may exceed it.
        EXPECT_EQ(c.events.front().value, total);
        for (const ClientEvent &e : c.events)
            if (e.kind == ClientEvent::Progress) {
                EXPECT_LE(e.value, total);
            }
        EXPECT_FALSE(c.client.active());
        EXPECT_EQ(c.client.Host(), QStringLiteral("127.0.0.1"));
    }
}

TEST(FileClient, EventsOfSmallAndEmptyFiles)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"), "hello");
    writeFile(dir.filePath("empty.txt"), "");
    // old.txt is longer than every source, so the content checks also show that the target is
    // replaced rather than overwritten in place.
    writeFile(dir.filePath("old.txt"), "an older and longer content");
    ServerFixture server;
    server.server.publications().publish(dir.path());

    struct Case {
        const char *file;
        bool updater;
        QList<int> kinds; // ClientEvent kinds in order
        qint64 lastValue;
    };
    // The end is reported when known, so a small download gives one tick.
    const Case cases[] = {
        {"a.txt", false, {ClientEvent::Begin, ClientEvent::Progress, ClientEvent::End}, 1},
        {"a.txt", true, {ClientEvent::Begin, ClientEvent::End}, 1},
        {"empty.txt", false, {ClientEvent::Progress, ClientEvent::End}, 1},
    };
    for (const Case &c : cases) {
        auto o = c.updater ? TFileSendClient::Options::updater() : TFileSendClient::Options();
        ClientFixture client(o);
        const QString target = dir.filePath("old.txt"); // replaced
        ASSERT_TRUE(client.client.Start("127.0.0.1", server.server.port(), dir.filePath(c.file), target, 0, 0));
        ASSERT_EQ(client.waitEnd(), 1) << c.file;
        QList<int> kinds;
        for (const ClientEvent &e : client.events)
            kinds.append(e.kind);
        EXPECT_EQ(kinds, c.kinds) << c.file << c.updater;
        EXPECT_EQ(readFile(target), readFile(dir.filePath(c.file)));
        // A download that starts with Progress starts it at 0; this holds for the empty file,
        // which gets no Begin.
        if (client.events.front().kind == ClientEvent::Progress) {
            EXPECT_EQ(client.events.front().value, 0);
        }
    }
}

TEST(FileClient, LargeSizesStartWhileRunningAndCancel)
{
    // A server announcing more than 4 GiB, sending 3 MiB and then waiting.
    const qint64 size = (qint64(5) << 30) + 3;
    const QByteArray sent = randomBytes(3 << 20);
    // The fake sends both heads and 3 MiB, then keeps the connection open without sending more.
    ScriptedServer fake([&](QTcpSocket *s, const QByteArray &) { s->write(head(4, size) + head(1, size) + sent); });
    QTemporaryDir dir;
    auto o = ClientFixture::fastOptions();
    o.pieceBytes = 1 << 20;
    // A long read timeout keeps the silence after the 3 MiB from ending the download before the
    // test cancels it.
    o.readTimeoutMs = 30000;
    ClientFixture c(o);
    const QString target = dir.filePath("big.bin");
    const QString part = target + ".qorpart";
    writeFile(target, "an older file of that name");
    ASSERT_TRUE(c.client.Start("127.0.0.1", fake.port(), "/srv/big.bin", target, purposeSharedFile, 0));
    // A second Start is refused while one is running.
    EXPECT_FALSE(c.client.Start("127.0.0.1", fake.port(), "/srv/other.bin", dir.filePath("other"), 0, 0));
    // The bytes go to the part file beside the target, never into the target.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() >= (2 << 20); }));
    ASSERT_TRUE(waitUntil([&] { return !c.events.isEmpty() && c.events.back().value == sent.size(); }));
    // The part file holds a prefix of what was sent, however much has been written so far.
    EXPECT_EQ(readFile(part), sent.left(readFile(part).size()));
    EXPECT_EQ(readFile(target), "an older file of that name");
    EXPECT_EQ(c.events[0].kind, ClientEvent::Begin);
    EXPECT_EQ(c.events[0].value, size);
    EXPECT_EQ(c.events.back().kind, ClientEvent::Progress);
    // The request the client sent is decoded to check its name, command and purpose.
    EXPECT_EQ(decodeTransferHead(fake.lastRequest)->name(), QStringLiteral("/srv/big.bin"));
    EXPECT_EQ(decodeTransferHead(fake.lastRequest)->Cmd, TTransferHead::cmdSendFile);
    EXPECT_EQ(decodeTransferHead(fake.lastRequest)->Purpose, purposeSharedFile);

    EXPECT_TRUE(c.client.Cancel());
    EXPECT_FALSE(c.client.active());
    ASSERT_EQ(c.endCount(), 1);
    // The last event of a cancelled download carries 2.
    EXPECT_EQ(c.events.back().value, 2);
    // A second Cancel, with nothing running, returns false.
    EXPECT_FALSE(c.client.Cancel());
    // Cancelled: the part file is gone by OnEnd, the older file untouched.
    EXPECT_EQ(listTree(dir.path()), QStringList{"big.bin"});
    EXPECT_EQ(readFile(target), "an older file of that name");
    // Nothing more arrives after OnEnd.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(c.endCount(), 1);

    // The updater's configuration has no cancel.
    ClientFixture u(TFileSendClient::Options::updater());
    ASSERT_TRUE(u.client.Start("127.0.0.1", fake.port(), "/srv/big.bin", dir.filePath("u.bin"), 99, 0));
    EXPECT_FALSE(u.client.Cancel());
    EXPECT_TRUE(u.client.active());
}

TEST(FileClient, AnUnfinishedReceiveLeavesNoCutFile)
{
    // Whatever ends a receive early, no file is left cut under its final
    // name and no part file is left behind; files of a folder that were
    // complete stay. A part name already taken is left alone, also by a
    // receive that completes.
    const QByteArray body = randomBytes(700 * 1024); // larger than one read
    const QByteArray cut = body.left(300 * 1024);
    struct Case {
        const char *what;
        bool folder;
        QByteArray reply;
        bool close;        // the sender goes away after the reply, else falls silent
        bool updater;      // the configuration that reopens per piece
        QStringList after; // the tree below the target folder afterwards
        int code = 0;
    };
    // Each case ends with listTree of the target. keep.qorpart, which the client did not write,
    // must survive every case, including the one that completes.
    const Case cases[] = {
        {"file complete",
         false,
         head(4, 5) + head(1, 5) + "hello" + head(3, 5),
         true,
         false,
         {"keep", "keep.qorpart"},
         1},
        {"file, sender gone", false, head(4, body.size()) + head(1, body.size()) + cut, true, false, {"keep.qorpart"}},
        {"file, sender silent",
         false,
         head(4, body.size()) + head(1, body.size()) + cut,
         false,
         false,
         {"keep.qorpart"}},
        {"file, updater", false, head(4, body.size()) + head(1, body.size()) + cut, true, true, {"keep.qorpart"}},
        {"small file, sender gone", false, head(4, 10) + head(1, 10) + "12345", true, false, {"keep.qorpart"}},
        {"folder, second file cut",
         true,
         head(4, 5 + body.size(), "x") + head(1, 5, "a.txt") + "hello" + head(2, 0, "sub\\") +
             head(1, body.size(), "sub\\keep") + cut,
         true,
         false,
         {"a.txt", "keep.qorpart", "sub"}},
        {"folder, updater",
         true,
         head(4, 5 + body.size(), "x") + head(1, 5, "a.txt") + "hello" + head(1, body.size(), "keep") + cut,
         true,
         true,
         {"a.txt", "keep.qorpart"}},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath("target");
        QDir().mkpath(target);
        // Someone else's file holds the first part name.
        writeFile(target + "/keep.qorpart", "not ours");
        const QByteArray reply = c.reply;
        const bool close = c.close;
        // The lambda copies reply and close, so it does not depend on the loop variable. When
        // close is false the sender stays silent, and the 300 ms read timeout ends the download.
        ScriptedServer fake([reply, close](QTcpSocket *s, const QByteArray &) {
            s->write(reply);
            if (close)
                s->disconnectFromHost();
        });
        auto o = c.updater ? TFileSendClient::Options::updater() : ClientFixture::fastOptions();
        o.tickMs = 20;
        o.readTimeoutMs = 300;
        ClientFixture client(o);
        // The single-file target is target/keep, so its first part name, keep.qorpart, is already
        // taken.
        const QString local = c.folder ? target + "/" : target + "/keep";
        ASSERT_TRUE(client.client.Start("127.0.0.1", fake.port(), c.folder ? "/srv/x\\" : "/srv/keep", local, 0, 0));
        EXPECT_EQ(client.waitEnd(), c.code) << c.what;
        EXPECT_EQ(listTree(target), c.after) << c.what;
        EXPECT_EQ(readFile(target + "/keep.qorpart"), "not ours") << c.what;
        if (c.folder || c.code == 1) {
            EXPECT_EQ(readFile(target + (c.folder ? "/a.txt" : "/keep")), "hello") << c.what;
        }
    }
}

TEST(FileClient, RefusesFolderEntriesOutsideTheTarget)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("target");
    QDir().mkpath(target);
    const QString outside = dir.filePath("outside.txt");
    struct Case {
        const char *what;
        QByteArray reply;
    };
    // Every case must end with code 0 and write nothing outside target. Besides escaping names,
    // the cases cover an empty name, a wrong mark, and a folder that is complete in data but lacks
    // the closing head.
    const Case cases[] = {
        {"dot-dot file", head(4, 4, "x") + head(1, 4, "..\\x") + "evil" + head(3, 0)},
        {"dot-dot deeper",
         head(4, 4, "x") + head(2, 0, "sub\\") + head(1, 4, "sub\\..\\..\\outside.txt") + "evil" + head(3, 0)},
        {"absolute file", head(4, 4, "x") + head(1, 4, toGbk(outside)) + "evil" + head(3, 0)},
        {"backslash-rooted file", head(4, 4, "x") + head(1, 4, "\\outside.txt") + "evil" + head(3, 0)},
        {"dot-dot folder", head(4, 0, "x") + head(2, 0, "..\\escape\\") + head(3, 0)},
        {"empty file name", head(4, 0, "x") + head(1, 0, "") + head(3, 0)},
        {"bad mark", rawHead('#', 4, 0, 0, 0, "x")},
        {"closed before the end", head(4, 4, "x") + head(1, 4, "a.txt") + "data"},
    };
    for (const Case &c : cases) {
        const QByteArray reply = c.reply;
        ScriptedServer fake([reply](QTcpSocket *s, const QByteArray &) {
            s->write(reply);
            s->disconnectFromHost();
        });
        ClientFixture client;
        ASSERT_TRUE(client.client.Start("127.0.0.1", fake.port(), "/srv/x\\", target + "/", 0, 0));
        EXPECT_EQ(client.waitEnd(), 0) << c.what;
        EXPECT_EQ(decodeTransferHead(fake.lastRequest)->Cmd, TTransferHead::cmdSendFolder);
        // The whole temporary folder is walked, so anything written beside target would show up.
        for (const QString &entry : listTree(dir.path())) {
            EXPECT_TRUE(entry == "target" || entry.startsWith("target/")) << c.what << " wrote " << qPrintable(entry);
        }
        EXPECT_FALSE(QFile::exists(outside));
        // target is emptied between cases so that each starts clean.
        QDir(target).removeRecursively();
        QDir().mkpath(target);
    }

    // A single file lands on its target whatever name the server sends.
    ScriptedServer fake(
        [](QTcpSocket *s, const QByteArray &) { s->write(head(4, 4) + head(1, 4, "..\\evil") + "good" + head(3, 4)); });
    ClientFixture client;
    ASSERT_TRUE(client.client.Start("127.0.0.1", fake.port(), "/srv/f.txt", target + "/f.txt", 0, 0));
    EXPECT_EQ(client.waitEnd(), 1);
    EXPECT_EQ(readFile(target + "/f.txt"), "good");
    EXPECT_EQ(listTree(dir.path()), (QStringList{"target", "target/f.txt"}));
}

TEST(FileClient, FailuresEndWithCodeZero)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("pub/a.txt"), "a");
    writeFile(dir.filePath("secret.txt"), "s");
    ServerFixture server;
    server.server.publications().publish(dir.filePath("pub"));
    ScriptedServer silent([](QTcpSocket *, const QByteArray &) {});
    // Listening and then closing yields a local port with nobody on it.
    QTcpServer closedPort;
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closedPort.serverPort();
    closedPort.close();

    auto o = ClientFixture::fastOptions();
    o.readTimeoutMs = 300;
    struct Case {
        const char *what;
        quint16 port;
        QString remote;
        QString target;
    };
    const Case cases[] = {
        {"unpublished", server.server.port(), dir.filePath("secret.txt"), dir.filePath("t1")},
        {"folder asked as a file", server.server.port(), dir.filePath("pub"), dir.filePath("t2")},
        {"target folder missing", server.server.port(), dir.filePath("pub/a.txt"), dir.filePath("no/such/t3")},
        {"silent server", silent.port(), "/srv/a.txt", dir.filePath("t4")},
        {"nobody listening", deadPort, "/srv/a.txt", dir.filePath("t5")},
    };
    for (const Case &c : cases) {
        ClientFixture client(o);
        // Start accepts every one of these requests; the failure shows only as code 0 in a single
        // OnEnd.
        ASSERT_TRUE(client.client.Start("127.0.0.1", c.port, c.remote, c.target, 0, 0));
        EXPECT_EQ(client.waitEnd(), 0) << c.what;
        EXPECT_EQ(client.endCount(), 1) << c.what;
    }
}

TEST(FileClient, ABodyCutOffEndsWithCodeZero)
{
    // A large body is taken from the socket by the disk side: a peer that
    // closes or falls silent in the middle of it still ends the download.
    const QByteArray part = randomBytes(512 * 1024);
    // 4 MiB is announced but only 512 KiB is sent.
    const qint64 size = 4 << 20;
    struct Case {
        const char *what;
        bool close;
    };
    for (const Case c : {Case{"closed", true}, Case{"silent", false}}) {
        ScriptedServer fake([&](QTcpSocket *s, const QByteArray &) {
            s->write(head(4, size) + head(1, size) + part);
            if (c.close)
                s->disconnectFromHost();
        });
        QTemporaryDir dir;
        auto o = ClientFixture::fastOptions();
        o.readTimeoutMs = 300;
        ClientFixture client(o);
        const QString target = dir.filePath("big.bin");
        ASSERT_TRUE(client.client.Start("127.0.0.1", fake.port(), "/srv/big.bin", target, 0, 0));
        EXPECT_EQ(client.waitEnd(), 0) << c.what;
        EXPECT_EQ(client.endCount(), 1) << c.what;
        // Neither the target nor a part file is left in the folder.
        EXPECT_EQ(listTree(dir.path()), QStringList()) << c.what;
    }
}

TEST(FileClient, StartsAgainFromItsEndHandler)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("pub/a.txt"), "first");
    writeFile(dir.filePath("pub/b.txt"), "second");
    ServerFixture server;
    server.server.publications().publish(dir.filePath("pub"));
    ClientFixture c;
    QList<int> codes;
    // The handler starts the second download from inside OnEnd, only after a.out, so the chain
    // stops at two.
    QObject::connect(&c.client, &TFileSendClient::OnEnd, &c.client,
                     [&](const QString &target, const QString &, int code, int, int) {
                         codes.append(code);
                         if (target.endsWith("a.out")) {
                             EXPECT_TRUE(c.client.Start("127.0.0.1", server.server.port(), dir.filePath("pub/b.txt"),
                                                        dir.filePath("b.out"), 0, 0));
                         }
                     });
    ASSERT_TRUE(
        c.client.Start("127.0.0.1", server.server.port(), dir.filePath("pub/a.txt"), dir.filePath("a.out"), 0, 0));
    ASSERT_TRUE(waitUntil([&] { return codes.size() == 2; }));
    // Both downloads complete with code 1.
    EXPECT_EQ(codes, (QList<int>{1, 1}));
    EXPECT_EQ(readFile(dir.filePath("a.out")), "first");
    EXPECT_EQ(readFile(dir.filePath("b.out")), "second");
}

TEST(FileClient, FollowsNoLinkInsideTheTarget)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("target");
    const QString outside = dir.filePath("outside");
    struct Case {
        const char *what;
        const char *link;   // below the target, pointing outside
        const char *remote; // requested path
        QByteArray reply;
    };
    const Case cases[] = {
        {"file entry is a link", "a.txt", "/srv/x\\", head(4, 4, "x") + head(1, 4, "a.txt") + "evil" + head(3, 0)},
        {"folder entry is a link", "sub", "/srv/x\\",
         head(4, 4, "x") + head(2, 0, "sub\\") + head(1, 4, "sub\\a.txt") + "evil" + head(3, 0)},
        {"parent of a file is a link", "sub", "/srv/x\\",
         head(4, 4, "x") + head(1, 4, "sub\\a.txt") + "evil" + head(3, 0)},
        {"single file target is a link", "f.txt", "/srv/f.txt", head(4, 4) + head(1, 4) + "evil" + head(3, 4)},
    };
    for (const Case &c : cases) {
        QDir(target).removeRecursively();
        QDir(outside).removeRecursively();
        QDir().mkpath(target);
        writeFile(outside + "/a.txt", "kept");
        writeFile(outside + "/f.txt", "kept");
        // File links point at the matching file outside, and the "sub" link points at the outside
        // folder itself.
        const QString linkTarget = QString(c.link).endsWith(".txt") ? outside + "/" + c.link : outside;
        ASSERT_TRUE(QFile::link(linkTarget, target + "/" + c.link)) << c.what;
        const QByteArray reply = c.reply;
        ScriptedServer fake([reply](QTcpSocket *s, const QByteArray &) {
            s->write(reply);
            s->disconnectFromHost();
        });
        ClientFixture client;
        // Folder requests get target/, and the single-file case targets the link itself.
        const QString local = QString(c.remote).endsWith("\\") ? target + "/" : target + "/" + c.link;
        ASSERT_TRUE(client.client.Start("127.0.0.1", fake.port(), c.remote, local, 0, 0));
        EXPECT_EQ(client.waitEnd(), 0) << c.what;
        // The files the links point to keep their content, and nothing is added beside them.
        EXPECT_EQ(readFile(outside + "/a.txt"), "kept") << c.what;
        EXPECT_EQ(readFile(outside + "/f.txt"), "kept") << c.what;
        EXPECT_EQ(listTree(outside), (QStringList{"a.txt", "f.txt"})) << c.what;
    }
}

TEST(FileClient, SmallFilesWhateverTheReadsCutOff)
{
    // Many small files in one reply, arriving in slices of every kind: heads
    // and data cut at any offset, many of them in one read, a file larger
    // than one read between them, files split into several pieces.
    struct Case {
        const char *what;
        int files;
        qsizetype slice; // bytes per write of the server, 0: all at once
        qint64 pieceBytes;
        qint64 maxBytes; // 0: none; else the last file is over the limit
    };
    const Case cases[] = {
        {"byte by byte", 6, 1, 4 << 20, 0},         {"odd slices", 150, 97, 4 << 20, 0},
        {"slices of a head", 150, 280, 4 << 20, 0}, {"all at once", 2000, 0, 4 << 20, 0},
        {"small pieces", 300, 4099, 1000, 0},       {"over the limit", 300, 0, 4 << 20, 1},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        QList<QPair<QString, QByteArray>> files;
        QByteArray reply;
        qint64 total = 0;
        for (int i = 0; i < c.files; ++i) {
            // Sizes 0 to 700 bytes, and one larger than a read among many.
            const qsizetype size = i == 40 ? 300 * 1024 + 3 : (i * 53) % 701;
            QByteArray data(size, '\0');
            for (qsizetype k = 0; k < size; ++k)
                data[k] = char((k * 31 + i) % 251);
            const QString name = QStringLiteral("d%1/f%2.bin").arg(i / 100).arg(i);
            // Each run of 100 files goes into its own folder d0, d1 and so on, and the folder's
            // head precedes its first file.
            if (i % 100 == 0)
                reply += head(2, 0, QStringLiteral("d%1\\").arg(i / 100).toLatin1());
            // Paths are sent with backslashes, the separator the replies use throughout.
            reply += head(1, size, QString(name).replace('/', '\\').toLatin1()) + data;
            files.append({name, data});
            total += size;
        }
        reply = head(4, total, "x") + reply + head(3, 0);
        ScriptedServer fake([reply, slice = c.slice](QTcpSocket *s, const QByteArray &) {
            if (slice == 0) {
                s->write(reply);
                s->disconnectFromHost();
                return;
            }
            // One slice per turn of the event loop: the reader mostly sees one at a time.
            auto *timer = new QTimer(s);
            auto at = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, s, [=] {
                s->write(reply.mid(*at, slice));
                *at += slice;
                if (*at >= reply.size()) {
                    timer->stop();
                    s->disconnectFromHost();
                }
            });
            timer->start(0);
        });
        auto o = ClientFixture::fastOptions();
        o.pieceBytes = c.pieceBytes;
        if (c.maxBytes)
            o.maxBytes = total - files.last().second.size() + 1; // the last file does not fit
        ClientFixture client(o);
        const QString target = dir.filePath(QString::fromLatin1(c.what));
        QDir().mkpath(target);
        ASSERT_TRUE(client.client.Start("127.0.0.1", fake.port(), "/srv/x\\", target + "/", 0, 0));
        // The long wait allows for the byte-by-byte case. A refused last file ends with code 0.
        ASSERT_EQ(client.waitEnd(60000), c.maxBytes ? 0 : 1) << c.what;
        if (c.maxBytes) {
            // Refused before any of its data was written.
            EXPECT_FALSE(QFile::exists(target + u'/' + files.last().first)) << c.what;
            continue;
        }
        for (const auto &[name, data] : files)
            ASSERT_EQ(readFile(target + u'/' + name), data) << c.what << " " << qPrintable(name);
    }
}
