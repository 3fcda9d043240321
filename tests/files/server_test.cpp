// SPDX-License-Identifier: GPL-3.0-or-later
#include "filestestutil.h"

#include "common/gbk.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace qor;
using namespace qor::test;

namespace {

// A request is a head with mark '*' and size 0 whose name is the asked path in GBK; folder
// requests below add a trailing backslash to the path.
QByteArray request(quint8 cmd, const QString &path, qint32 purpose = 0, qint32 context = 0)
{
    return rawHead('*', cmd, 0, purpose, context, toGbk(path));
}

// Builds a head as the server sends it, with the name already given in bytes.
QByteArray head(quint8 cmd, qint64 size, const QByteArray &name = QByteArray(), qint32 purpose = 0, qint32 context = 0)
{
    return rawHead('*', cmd, size, purpose, context, name);
}

} // namespace

// The expected reply begins with an opening head (command 4) carrying the total of both files, 5 +
// 3 = 8, and the folder's name. Each file follows as a command-1 head, named relative to the
// folder with backslashes, then its bytes. The subfolder gets a command-2 head, and a closing
// command-3 head with size 0 ends the reply, after which the server closes.
TEST(FileServer, FolderConversationIsByteExact)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("proj/a.txt"), "hello");
    writeFile(dir.filePath("proj/sub/b.txt"), "abc");
    ServerFixture f;
    f.server.publications().publish(dir.filePath("proj"));

    RawPeer peer(f.server.port());
    peer.send(request(2, dir.filePath("proj") + "\\"));
    ASSERT_TRUE(peer.waitClosed());
    const QByteArray expected = head(4, 8, "proj") + head(1, 5, "a.txt") + "hello" + head(2, 0, "sub\\") +
                                head(1, 3, "sub\\b.txt") + "abc" + head(3, 0);
    EXPECT_EQ(peer.received, expected);

    // There must be exactly three events: Begin with the total, one Progress reaching 8, and End
    // with code 1 for a folder sent whole.
    ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 1; }));
    ASSERT_EQ(f.events.size(), 3);
    EXPECT_EQ(f.events[0].kind, ServerEvent::Begin);
    EXPECT_EQ(f.events[0].value, 8);
    EXPECT_EQ(f.events[0].path, dir.filePath("proj"));
    EXPECT_EQ(f.events[0].peerIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(f.events[1].kind, ServerEvent::Progress);
    EXPECT_EQ(f.events[1].value, 8);
    EXPECT_EQ(f.events[2].value, 1);
}

TEST(FileServer, SeveralFilesOnOneConnectionAndEmptyOnes)
{
    TempDataRoot root;
    writeFile(root.file("pub/a.txt"), "hello");
    writeFile(root.file("pub/empty.txt"), "");
    QDir().mkpath(root.file("pub/emptydir"));
    writeFile(root.file("QorData/UserHead/me.jpg"), "JPEG");
    ServerFixture f;
    f.server.publications().publish(root.file("pub"));
    f.server.publications().publish(root.file("QorData/UserHead/me.jpg"));

    // One request after the other; purpose and context come back in every head.
    {
        // On one connection each file request gets its own opening, file and closing heads, each
        // echoing that request's purpose and context, and the connection stays open for the next
        // request. An empty file still gets all three heads, with size 0.
        RawPeer peer(f.server.port());
        peer.send(request(1, root.file("pub/a.txt"), 2, 17));
        const QByteArray first = head(4, 5, {}, 2, 17) + head(1, 5, {}, 2, 17) + "hello" + head(3, 5, {}, 2, 17);
        ASSERT_TRUE(peer.waitBytes(first.size()));
        EXPECT_EQ(peer.received, first);
        peer.send(request(1, root.file("pub/empty.txt")));
        const QByteArray second = head(4, 0) + head(1, 0) + head(3, 0);
        ASSERT_TRUE(peer.waitBytes(first.size() + second.size()));
        EXPECT_EQ(peer.received.mid(first.size()), second);
        // The data-root form of a head image.
        peer.send(request(1, ".\\QorData\\UserHead\\me.jpg", 2, 3));
        const QByteArray third = head(4, 4, {}, 2, 3) + head(1, 4, {}, 2, 3) + "JPEG" + head(3, 4, {}, 2, 3);
        ASSERT_TRUE(peer.waitBytes(first.size() + second.size() + third.size()));
        EXPECT_EQ(peer.received.mid(first.size() + second.size()), third);
        EXPECT_FALSE(peer.closed);
        peer.socket.disconnectFromHost();
        // The single End comes only when the peer closes. It carries code 1 and the purpose and
        // context of the last request, and each of the three requests raised its own Begin.
        ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 1; }));
        EXPECT_EQ(f.ends()[0].value, 1);
        EXPECT_EQ(f.ends()[0].purpose, 2);
        EXPECT_EQ(f.ends()[0].context, 3);
        int begins = 0;
        for (const ServerEvent &e : f.events)
            begins += e.kind == ServerEvent::Begin;
        EXPECT_EQ(begins, 3);
    }
    // Both requests sent at once, then an empty folder, after which the server closes.
    {
        RawPeer peer(f.server.port());
        // Three requests in one write are answered in order. The folder request, here an empty
        // folder answered with an opening head of size 0 and a closing head, ends the conversation
        // and the server closes.
        peer.send(request(1, root.file("pub/a.txt")) + request(1, root.file("pub/empty.txt")) +
                  request(2, root.file("pub/emptydir") + "\\"));
        ASSERT_TRUE(peer.waitClosed());
        EXPECT_EQ(peer.received, head(4, 5) + head(1, 5) + "hello" + head(3, 5) + head(4, 0) + head(1, 0) + head(3, 0) +
                                     head(4, 0, "emptydir") + head(3, 0));
        ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 2; }));
        EXPECT_EQ(f.ends()[1].value, 1);
    }
}

TEST(FileServer, FileOver4GiBAnnouncesItsFullSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    // 4 GiB + 10 does not fit in 32 bits, so the announced size shows whether the head carries the
    // high half.
    const qint64 size = (qint64(4) << 30) + 10;
    {
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(size)); // sparse: no data blocks on disk
    }
    ServerFixture f;
    f.server.publications().publish(path);
    RawPeer peer(f.server.port());
    peer.send(request(1, path));
    // The heads and a few chunks are enough; the receiver then breaks off.
    ASSERT_TRUE(peer.waitBytes(2 * 280 + (3 << 20)));
    EXPECT_EQ(peer.received.left(560), head(4, size) + head(1, size));
    // abort breaks off in the middle of the body, so End carries 0; Begin still holds the full
    // size, and no Progress may reach it.
    peer.socket.abort();
    ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 1; }));
    EXPECT_EQ(f.ends()[0].value, 0);
    EXPECT_EQ(f.events[0].value, size);
    for (const ServerEvent &e : f.events)
        if (e.kind == ServerEvent::Progress) {
            EXPECT_LT(e.value, size);
        }
    QFile::remove(path);
}

TEST(FileServer, FolderEntriesTooLongForTheHeadFailTheFolder)
{
    QTemporaryDir dir;
    // Two entries whose relative names run past 255 bytes and differ only
    // beyond: cut, they would arrive as one file.
    const QString folder = dir.filePath("long");
    // 200 'd', a backslash, 100 'f' and a digit make 302 bytes of name relative to the folder.
    const QString sub = QString(200, QLatin1Char('d'));
    const QString file = QString(100, QLatin1Char('f'));
    writeFile(folder + "/" + sub + "/" + file + "1", "x");
    writeFile(folder + "/" + sub + "/" + file + "2", "y");
    writeFile(folder + "/a.txt", "a");
    // A file whose absolute path is exactly 255 bytes, asked for with more.
    const QString shortDir = dir.filePath("s");
    // Subtracting the folder's encoded length from 254 leaves one byte for the slash, so the whole
    // path comes to exactly 255 bytes, as checked just below.
    const QString exact = shortDir + "/" + QString(254 - shortDir.toUtf8().size(), QLatin1Char('e'));
    ASSERT_EQ(exact.toUtf8().size(), 255);
    writeFile(exact, "exact");
    ServerFixture f;
    f.server.publications().publish(folder);
    f.server.publications().publish(shortDir);

    // The entries that fit are sent; the folder ends without its closing
    // head and the server reports it as not sent whole.
    RawPeer peer(f.server.port());
    peer.send(request(2, folder + "\\"));
    ASSERT_TRUE(peer.waitClosed());
    // The opening head announces 1, the size of a.txt alone. The subfolder's head, 201 bytes of
    // name, fits and is sent, the two long files are not, and no closing head follows; End reports
    // -2.
    EXPECT_EQ(peer.received, head(4, 1, "long") + head(1, 1, "a.txt") + "a" + head(2, 0, (sub + "\\").toLatin1()));
    ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 1; }));
    EXPECT_EQ(f.ends()[0].value, -2);

    // So a receiver cannot report the folder complete.
    QTemporaryDir target;
    ClientFixture client;
    // A real client fetching the same folder ends with code 0, not success, because the closing
    // head never comes.
    ASSERT_TRUE(client.client.Start("127.0.0.1", f.server.port(), folder + "\\", target.path(), 0, 0));
    EXPECT_EQ(client.waitEnd(), 0);

    TTransferHead h;
    h.Cmd = TTransferHead::cmdSendFile;
    // The name runs 9 bytes past the 255 that the head holds. The expected reply is the exact
    // file's, so the server receives the first 255 bytes, which name that file.
    h.Name = toGbk(exact + "-cut-away");
    RawPeer second(f.server.port());
    second.send(encodeTransferHead(h));
    ASSERT_TRUE(second.waitBytes(3 * 280 + 5));
    EXPECT_EQ(second.received, head(4, 5) + head(1, 5) + "exact" + head(3, 5));
}

TEST(FileServer, RefusesWhatIsNotPublished)
{
    TempDataRoot root;
    const QString r = root.path();
    writeFile(r + "/pub/a.txt", "a");
    writeFile(r + "/pub2/x.txt", "x");
    writeFile(r + "/secret.txt", "secret");
    writeFile(r + "/offered.txt", "o");
    ASSERT_TRUE(QFile::link(r + "/secret.txt", r + "/pub/link-out"));
    ASSERT_TRUE(QFile::link(r + "/secret.txt", r + "/pub2/link-out"));
    ASSERT_TRUE(QFile::link(r, r + "/pub2/dir-out"));
    ServerFixture f;
    f.server.publications().publish(r + "/pub");
    f.server.publications().publish(r + "/pub2");
    f.server.publications().offer(QStringLiteral("127.0.0.9"), r + "/offered.txt");

    struct Case {
        const char *what;
        QByteArray bytes;
        int code;
    };
    // Each refusal closes the connection without sending a byte and raises only an End. A refused
    // path gives -1, while a head with a wrong mark or an unknown command gives 0. The data-root
    // case climbs out of the data root with ".." and names secret.txt through the root's own
    // folder name.
    const Case cases[] = {
        {"unpublished file", request(1, r + "/secret.txt"), -1},
        {"missing file", request(1, r + "/pub/nothing.txt"), -1},
        {"dot-dot", request(1, r + "/pub/../secret.txt"), -1},
        {"data-root dot-dot", request(1, ".\\..\\" + QFileInfo(r).fileName() + "\\secret.txt"), -1},
        {"link out of a published folder", request(1, r + "/pub/link-out"), -1},
        {"folder asked as file", request(1, r + "/pub"), -1},
        {"file asked as folder", request(2, r + "/pub/a.txt\\"), -1},
        {"offer made to another peer", request(1, r + "/offered.txt"), -1},
        {"unpublished folder", request(2, r + "\\"), -1},
        {"bad mark", rawHead('#', 1, 0, 0, 0, toGbk(r + "/pub/a.txt")), 0},
        {"unknown command", rawHead('*', 7, 0, 0, 0, toGbk(r + "/pub/a.txt")), 0},
    };
    for (const Case &c : cases) {
        // Events are cleared for each case so that ends()[0] belongs to this connection.
        f.events.clear();
        RawPeer peer(f.server.port());
        peer.send(c.bytes);
        ASSERT_TRUE(peer.waitClosed()) << c.what;
        EXPECT_EQ(peer.received, QByteArray()) << c.what;
        ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 1; })) << c.what;
        EXPECT_EQ(f.events.size(), 1) << c.what; // no begin, no progress
        EXPECT_EQ(f.ends()[0].value, c.code) << c.what;
    }

    // A walk leaves out links that lead outside what is published.
    RawPeer peer(f.server.port());
    // The walk skips both the file link and the folder link that lead out, so the total is 1, from
    // x.txt alone, and the reply still ends with a closing head.
    peer.send(request(2, r + "/pub2\\"));
    ASSERT_TRUE(peer.waitClosed());
    EXPECT_EQ(peer.received, head(4, 1, "pub2") + head(1, 1, "x.txt") + "x" + head(3, 0));
}

TEST(FileServer, CutsSilentAndStalledPeers)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"), "a");
    const QString big = dir.filePath("big.bin");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(256) << 20)); // sparse
    }
    // A 300 ms read time-out, so the four peers below are cut well within the 5 s waits.
    ServerFixture f(300);
    f.server.publications().publish(dir.path());

    // Four ways to go quiet: no bytes at all, 100 bytes of a 280-byte head, silence after a
    // completed file request, and a receiver that stops reading a 256 MiB file.
    RawPeer silent(f.server.port());
    RawPeer partial(f.server.port());
    partial.send(QByteArray(100, '*'));
    RawPeer afterFile(f.server.port());
    afterFile.send(request(1, dir.filePath("a.txt")));
    // A receiver that stops reading: its buffer stays small and full.
    QTcpSocket stalled;
    stalled.setReadBufferSize(4096);
    stalled.connectToHost(QStringLiteral("127.0.0.1"), f.server.port());
    ASSERT_TRUE(stalled.waitForConnected(3000));
    stalled.write(request(1, big));

    ASSERT_TRUE(silent.waitClosed(5000));
    ASSERT_TRUE(partial.waitClosed(5000));
    ASSERT_TRUE(afterFile.waitClosed(5000));
    // The file request was answered in full, with three heads plus one byte, before the idle
    // connection was cut.
    EXPECT_EQ(afterFile.received.size(), 3 * 280 + 1);
    ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 4; }, 10000));
    QList<qint64> codes;
    for (const ServerEvent &e : f.ends())
        codes.append(e.value);
    // Sorted because the four connections may end in any order.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (QList<qint64>{0, 0, 0, 1})); // only the finished file request counts as complete
    QFile::remove(big);
}

TEST(FileServer, SilentPeerIsCutAfterTenSecondsRealTime)
{
    ServerFixture f; // the default time-out
    RawPeer silent(f.server.port());
    // Timing starts only once the socket is connected, so the 9.9 to 12 s window measures the
    // server's default time-out rather than the connect.
    ASSERT_TRUE(waitUntil([&] { return silent.socket.state() == QAbstractSocket::ConnectedState; }));
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(silent.waitClosed(15000));
    EXPECT_GE(t.elapsed(), 9900);
    EXPECT_LE(t.elapsed(), 12000);
}

TEST(FileServer, ServesTwoHundredConnectionsAtOnce)
{
    QTemporaryDir dir;
    QByteArray data(64 * 1024, '\0');
    // char(i * 7) keeps only the low byte, giving a repeating pattern in which a misplaced chunk
    // shows.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    writeFile(dir.filePath("f.bin"), data);
    ServerFixture f;
    f.server.publications().publish(dir.path());
    // Each of the 200 peers must receive exactly this: opening head, file head, the 64 KiB body
    // and closing head, all carrying the file's size.
    const QByteArray expected = head(4, data.size()) + head(1, data.size()) + data + head(3, data.size());

    // From 25 addresses, as many connections each as one address may hold.
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 200; ++i) {
        const QString from = QStringLiteral("127.0.0.%1").arg(10 + i / TFileSendServer::kMaxPerAddress);
        peers.push_back(std::make_unique<RawPeer>(f.server.port(), QStringLiteral("127.0.0.1"), from));
        peers.back()->send(request(1, dir.filePath("f.bin")));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto &p : peers)
                if (p->received.size() < expected.size())
                    return false;
            return true;
        },
        60000));
    for (const auto &p : peers)
        EXPECT_EQ(p->received, expected);
    for (const auto &p : peers)
        p->socket.disconnectFromHost();
    // The Ends come only after each peer closes, and all 200 must report 1.
    ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 200; }, 30000));
    for (const ServerEvent &e : f.ends())
        EXPECT_EQ(e.value, 1);
}

TEST(FileServer, StoppingClosesLiveConnections)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"), "a");
    // The fixture is on the heap so that reset can destroy it partway through the test.
    auto f = std::make_unique<ServerFixture>();
    f->server.publications().publish(dir.path());
    const quint16 port = f->server.port();
    RawPeer waiting(port);
    ASSERT_TRUE(waitUntil([&] { return waiting.socket.state() == QAbstractSocket::ConnectedState; }));
    // Stopping closes the idle connection, whose End carries 0, and the port stops accepting, so a
    // new peer ends up unconnected.
    ASSERT_TRUE(f->server.SetActive(false));
    EXPECT_FALSE(f->server.active());
    ASSERT_TRUE(waiting.waitClosed(3000));
    ASSERT_TRUE(waitUntil([&] { return f->ends().size() == 1; }));
    EXPECT_EQ(f->ends()[0].value, 0);
    RawPeer refused(port);
    EXPECT_TRUE(waitUntil([&] { return refused.socket.state() == QAbstractSocket::UnconnectedState; }, 3000));

    // Destroying a server with a connection mid-request raises nothing more.
    ASSERT_TRUE(f->server.SetActive(true));
    // The port is read again after restarting rather than reused from before.
    RawPeer live(f->server.port());
    live.send(QByteArray(100, '*'));
    ASSERT_TRUE(waitUntil([&] { return live.socket.state() == QAbstractSocket::ConnectedState; }));
    // A 50 ms pause with events running lets the server take in the 100 bytes, so it is destroyed
    // in the middle of a request.
    waitUntil([] { return false; }, 50);
    // Destroying the fixture with the connection open must close it. The handlers go with the
    // server, so nothing more is recorded.
    f.reset();
    EXPECT_TRUE(live.waitClosed(3000));
}

TEST(FileServer, LimitsConnectionsPerAddressAndOverall)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"), "a");
    ServerFixture f;
    f.server.publications().publish(dir.path());
    const QByteArray served = head(4, 1) + head(1, 1) + "a" + head(3, 1);
    auto from = [](int i) { return QStringLiteral("127.0.0.%1").arg(10 + i); };

    // Every place taken by peers that ask nothing yet, the most one address may hold.
    const int addresses = TFileSendServer::kMaxConnections / TFileSendServer::kMaxPerAddress;
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int a = 0; a < addresses; ++a)
        for (int i = 0; i < TFileSendServer::kMaxPerAddress; ++i)
            idle.push_back(std::make_unique<RawPeer>(f.server.port(), QStringLiteral("127.0.0.1"), from(a)));
    ASSERT_TRUE(waitUntil([&] { return f.server.connectionCount() == TFileSendServer::kMaxConnections; }));

    // One more from a full address is closed unanswered.
    RawPeer extra(f.server.port(), QStringLiteral("127.0.0.1"), from(0));
    extra.send(request(1, dir.filePath("a.txt")));
    // One more from elsewhere waits for a place.
    RawPeer waiting(f.server.port(), QStringLiteral("127.0.0.1"), from(addresses));
    waiting.send(request(1, dir.filePath("a.txt")));
    // A condition that never holds turns waitUntil into a 300 ms pause with events running.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(waiting.received, QByteArray());
    EXPECT_EQ(f.server.connectionCount(), TFileSendServer::kMaxConnections);

    // A place that frees goes to the waiting peer; the extra one got nothing.
    idle.back()->socket.disconnectFromHost();
    EXPECT_TRUE(waiting.waitBytes(served.size()));
    EXPECT_EQ(waiting.received, served);
    EXPECT_TRUE(extra.waitClosed());
    EXPECT_EQ(extra.received, QByteArray());
}

TEST(FileServer, AcceptsAgainAfterRunningOutOfDescriptors)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"), "a");
    ServerFixture f;
    f.server.publications().publish(dir.path());
    const QByteArray served = head(4, 1) + head(1, 1) + "a" + head(3, 1);
    // Every worker up (each thread's event loop needs descriptors of its own).
    for (int i = 0; i < 4; ++i) {
        // Each warm-up request is answered in full before the next connects.
        RawPeer warm(f.server.port());
        warm.send(request(1, dir.filePath("a.txt")));
        ASSERT_TRUE(warm.waitBytes(served.size()));
    }

    {
        QEventLoop warm; // the sanitizers' checks of these types done beforehand
        QTimer::singleShot(0, &warm, &QEventLoop::quit);
        warm.exec();
    }
    // A low limit with every descriptor under it taken; meanwhile only
    // system calls and the event loop run (the sanitizers need descriptors
    // for their own checks).
    rlimit old{};
    // The old limit is kept so that it can be restored afterwards.
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    int highest = 0;
    // The highest descriptor now open, read from /proc/self/fd, sets the lowered limit 32 above
    // it.
    for (const QString &fd : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System))
        highest = qMax(highest, fd.toInt());
    // The client socket is made before the limit drops, so it already has its descriptor;
    // connecting it needs no new one.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(f.server.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rlimit low = old;
    low.rlim_cur = rlim_t(highest) + 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    // Opens /dev/null until open fails, taking every descriptor left under the lowered limit, so
    // the server's accept has none.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    // Connected in the kernel; the server's accept fails, and the main
    // thread waits idle instead of retrying at once.
    const int connected = ::connect(client, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
    rusage before{}, after{};
    // RUSAGE_THREAD counts only this thread's CPU time, here over the 500 ms wait.
    getrusage(RUSAGE_THREAD, &before);
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    getrusage(RUSAGE_THREAD, &after);
    // The fillers are closed and the limit restored before the first assertion on connect, so a
    // failure there does not leave the process without descriptors.
    for (int fd : fillers)
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_EQ(connected, 0);
    // Adds user and system time in milliseconds; less than 100 ms of CPU during a 500 ms wait
    // means the thread was mostly idle.
    auto ms = [](const rusage &r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
    };
    EXPECT_LT(ms(after) - ms(before), 100) << "the main thread spun on failing accepts";

    QTcpSocket peer;
    // With descriptors back, the same kernel-level connection is wrapped in a QTcpSocket, and the
    // server must now accept it and serve the request.
    ASSERT_TRUE(peer.setSocketDescriptor(client));
    peer.write(request(1, dir.filePath("a.txt")));
    QByteArray received;
    EXPECT_TRUE(waitUntil(
        [&] {
            received += peer.readAll();
            return received.size() >= served.size();
        },
        5000));
    EXPECT_EQ(received, served);
}

TEST(FileServer, LargeFolderWalkDoesNotHoldUpOtherRequests)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("big");
    QDir().mkpath(big);
    // The 10000 empty files are made with plain open and close, which keeps setting up the folder
    // quick.
    for (int i = 0; i < 10000; ++i) {
        const int fd = ::open(QFile::encodeName(big + QStringLiteral("/f%1").arg(i)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    writeFile(dir.filePath("a.txt"), "a");
    ServerFixture f;
    f.server.publications().publish(dir.path());

    // Every worker walks the folder at least once while a small request comes in.
    RawPeer small(f.server.port(), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<RawPeer>> walkers;
    for (int i = 0; i < 4; ++i) {
        walkers.push_back(std::make_unique<RawPeer>(f.server.port()));
        walkers.back()->send(request(2, big + "\\"));
    }
    // All five connections must be accepted before the small request is sent, and the 20 ms pause
    // gives the walks time to start.
    ASSERT_TRUE(waitUntil([&] { return f.server.connectionCount() == 5; }));
    waitUntil([] { return false; }, 20);
    small.send(request(1, dir.filePath("a.txt")));
    // The small request is answered in full while every walker has still received nothing; a
    // folder reply opens with the total, which needs the whole walk first.
    ASSERT_TRUE(small.waitBytes(3 * 280 + 1, 30000));
    for (const auto &w : walkers)
        EXPECT_EQ(w->received.size(), 0);
}

TEST(FileServer, SendsOnlyTheFileItChecked)
{
    struct Case {
        const char *what;
        std::function<void(const QString &pub, const QString &out)> swap;
    };
    // Each case changes pub after the walk has checked it. b.txt becomes a link to out/c.txt,
    // out/copy.txt is renamed over b.txt, or the subfolder becomes a link to out.
    const Case cases[] = {
        {"file swapped for a link",
         [](const QString &pub, const QString &out) {
             QFile::remove(pub + "/b.txt");
             QFile::link(out + "/c.txt", pub + "/b.txt");
         }},
        {"file replaced by another file",
         [](const QString &pub, const QString &out) {
             ::rename(QFile::encodeName(out + "/copy.txt").constData(), QFile::encodeName(pub + "/b.txt").constData());
         }},
        {"folder on the way swapped for a link",
         [](const QString &pub, const QString &out) {
             QDir(pub + "/sub").removeRecursively();
             QFile::link(out, pub + "/sub");
         }},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString pub = dir.filePath("pub");
        const QString out = dir.filePath("out");
        {
            QFile a(pub + "/a.bin"); // sparse: holds the sender while the receiver does not read
            QDir().mkpath(pub);
            ASSERT_TRUE(a.open(QIODevice::WriteOnly));
            ASSERT_TRUE(a.resize(qint64(32) << 20));
        }
        writeFile(pub + "/b.txt", "public");
        writeFile(pub + "/sub/c.txt", "public");
        writeFile(out + "/c.txt", "secret");
        writeFile(out + "/copy.txt", "secret");
        ServerFixture f;
        f.server.publications().publish(pub);

        QTcpSocket peer;
        // A 4096-byte read buffer that is not read keeps the server waiting inside a.bin while the
        // swap happens; the test relies on a.bin being sent before b.txt and sub.
        peer.setReadBufferSize(4096);
        peer.connectToHost(QStringLiteral("127.0.0.1"), f.server.port());
        ASSERT_TRUE(peer.waitForConnected(3000));
        peer.write(request(2, pub + "\\"));
        // The first event, Begin, shows that the walk and its checks are done.
        ASSERT_TRUE(waitUntil([&] { return !f.events.isEmpty(); })) << c.what; // walked, checked
        c.swap(pub, out);
        // Lifting the buffer limit and reading everything lets the transfer run on to its end.
        peer.setReadBufferSize(0);
        QByteArray received;
        QObject::connect(&peer, &QTcpSocket::readyRead, &peer, [&] { received += peer.readAll(); });
        received += peer.readAll();
        ASSERT_TRUE(waitUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }, 30000)) << c.what;
        received += peer.readAll();
        // No "secret" byte may arrive, and the folder is reported as not sent whole, with -2.
        EXPECT_FALSE(received.contains("secret")) << c.what;
        ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 1; })) << c.what;
        EXPECT_EQ(f.ends()[0].value, -2) << c.what;
    }
}

namespace {

// Bytes that differ at every 4-byte step, so a shifted or repeated stretch
// shows; each seed gives other bytes, so one file's bytes in another's place show.
QByteArray patterned(qint64 size, quint32 seed = 0)
{
    // Only whole 4-byte words are written, so for sizes such as 65535 or 7 the last three bytes
    // stay zero; each word is copied in host byte order.
    QByteArray data(size, '\0');
    for (qint64 i = 0; i + 4 <= size; i += 4) {
        const quint32 v = (quint32(i / 4) + seed * 0x01000193u) * 2654435761u;
        std::memcpy(data.data() + i, &v, 4);
    }
    return data;
}

} // namespace

TEST(FileServer, LargeFileKeepsItsBytesWithSlowReadersAndChangingFiles)
{
    const qint64 size = qint64(48) << 20; // beyond what the socket buffers hold
    const QByteArray data = patterned(size);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    writeFile(path, data);
    ServerFixture f;
    f.server.publications().publish(path);

    // A reader that takes little at a time makes the sender wait for room
    // again and again; a file that grows meanwhile still sends what it announced.
    {
        QTcpSocket peer;
        // The 64 KiB read buffer makes the server wait for room many times over the 48 MiB.
        peer.setReadBufferSize(64 * 1024);
        QByteArray received;
        QObject::connect(&peer, &QTcpSocket::readyRead, &peer, [&] { received += peer.readAll(); });
        peer.connectToHost(QStringLiteral("127.0.0.1"), f.server.port());
        ASSERT_TRUE(peer.waitForConnected(3000));
        peer.write(request(1, path));
        // After more than 4 MiB has arrived, 1 MiB of 'x' is appended. The reply must still hold
        // exactly the announced 48 MiB and end with the closing head.
        ASSERT_TRUE(waitUntil([&] { return received.size() > 4 << 20; }, 30000));
        {
            QFile grow(path);
            ASSERT_TRUE(grow.open(QIODevice::Append));
            ASSERT_EQ(grow.write(QByteArray(1 << 20, 'x')), 1 << 20);
        }
        const QByteArray expected = head(4, size) + head(1, size) + data + head(3, size);
        ASSERT_TRUE(waitUntil([&] { return received.size() >= expected.size(); }, 60000));
        EXPECT_TRUE(received == expected);
        peer.disconnectFromHost();
        ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 1; }));
        EXPECT_EQ(f.ends()[0].value, 1);
    }
    // A file that shrinks while it is sent: the stream stops inside the
    // file, its bytes so far are the file's own, and no closing head follows.
    ASSERT_TRUE(QFile::resize(path, size));
    {
        QTcpSocket peer;
        peer.setReadBufferSize(4096);
        peer.connectToHost(QStringLiteral("127.0.0.1"), f.server.port());
        ASSERT_TRUE(peer.waitForConnected(3000));
        peer.write(request(1, path));
        const qsizetype endsBefore = f.ends().size();
        const qsizetype eventsBefore = f.events.size();
        // A Progress event raised after this request shows that the body is on its way before the
        // file is cut to 32 MiB.
        ASSERT_TRUE(waitUntil([&] {
            for (qsizetype i = eventsBefore; i < f.events.size(); ++i)
                if (f.events[i].kind == ServerEvent::Progress)
                    return true;
            return false;
        }));
        const qint64 shrunk = qint64(32) << 20;
        ASSERT_TRUE(QFile::resize(path, shrunk));
        peer.setReadBufferSize(0);
        QByteArray received;
        QObject::connect(&peer, &QTcpSocket::readyRead, &peer, [&] { received += peer.readAll(); });
        received += peer.readAll();
        ASSERT_TRUE(waitUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }, 60000));
        received += peer.readAll();
        // The first 560 bytes, the two heads, still announce the full 48 MiB. The body after them
        // is no longer than the shrunk file and equals the start of the original bytes, and End
        // gives 0.
        ASSERT_GE(received.size(), 560);
        EXPECT_EQ(received.left(560), head(4, size) + head(1, size));
        const QByteArray body = received.mid(560);
        EXPECT_LE(body.size(), shrunk);
        EXPECT_TRUE(body == data.left(body.size()));
        ASSERT_TRUE(waitUntil([&] { return f.ends().size() == endsBefore + 1; }));
        EXPECT_EQ(f.ends().last().value, 0);
    }
}

TEST(FileServer, FolderOfMixedSizesKeepsHeadsAndBodiesInOrder)
{
    // Lengths on both sides of where bodies stop going through the send
    // buffer, empty files, and a last file larger than the socket buffers hold.
    struct Entry {
        const char *name;
        qint64 size; // -1: a folder
    };
    // c.bin and d.bin lie one byte apart around 64 KiB, and z.bin, the last entry at 24 MiB, is
    // the file the shrinking case cuts.
    const Entry entries[] = {{"a.bin", 0},
                             {"b.bin", 100},
                             {"c.bin", 65535},
                             {"d.bin", 65536},
                             {"e.bin", (5 << 20) + 3},
                             {"f.bin", 7},
                             {"sub\\", -1},
                             {"sub\\g.bin", (1 << 20) + 1},
                             {"sub\\h.bin", 0},
                             {"z.bin", 24 << 20}};
    QTemporaryDir dir;
    const QString folder = dir.filePath("mixed");
    // Folders count as 0, so the total is the sum of the nine file sizes.
    qint64 total = 0;
    for (const Entry &e : entries)
        total += qMax<qint64>(e.size, 0);
    QByteArray expected = head(4, total, "mixed");
    // lastBody ends up as the offset where the bytes of z.bin, the last file, begin.
    qsizetype lastBody = 0;
    quint32 seed = 0;
    for (const Entry &e : entries) {
        // Entry names use backslashes as on the wire; on disk they become slashes.
        const QString local = folder + "/" + QString::fromLatin1(e.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (e.size < 0) {
            ASSERT_TRUE(QDir().mkpath(local));
            expected += head(2, 0, e.name);
            continue;
        }
        // Seeds 1, 2, 3 and onward give each file its own bytes, so one file's bytes in another's
        // place would show.
        const QByteArray data = patterned(e.size, ++seed);
        writeFile(local, data);
        expected += head(1, e.size, e.name);
        lastBody = expected.size();
        expected += data;
    }
    expected += head(3, 0);
    ServerFixture f;
    f.server.publications().publish(folder);

    struct Case {
        const char *what;
        qint64 perTick;  // 0: reads whatever arrives
        qint64 shrinkTo; // 0: the files stay as they are
    };
    const Case cases[] = {
        {"reader taking what comes", 0, 0},
        {"reader taking 64 KiB every 2 ms", 64 << 10, 0},
        // Last: the file stays shrunk.
        {"last file shrinking while it is sent", 64 << 10, 2 << 20},
    };
    for (const Case &c : cases) {
        // Cleared so that ends()[0] belongs to this case's connection.
        f.events.clear();
        QTcpSocket peer;
        QByteArray received;
        QTimer tick;
        // In throttled reading the socket buffers at most perTick bytes, and each 2 ms tick takes
        // that many.
        if (c.perTick > 0) {
            peer.setReadBufferSize(c.perTick);
            QObject::connect(&tick, &QTimer::timeout, &peer, [&] {
                received += peer.read(c.perTick);
                // Shrinks z.bin once, after more than 1 MiB of its body has arrived; the size
                // check keeps later ticks from resizing it again.
                if (c.shrinkTo > 0 && received.size() > lastBody + (1 << 20) &&
                    QFileInfo(folder + "/z.bin").size() > c.shrinkTo)
                    QFile::resize(folder + "/z.bin", c.shrinkTo);
            });
            tick.start(2);
        } else {
            QObject::connect(&peer, &QTcpSocket::readyRead, &peer, [&] { received += peer.readAll(); });
        }
        peer.connectToHost(QStringLiteral("127.0.0.1"), f.server.port());
        ASSERT_TRUE(peer.waitForConnected(3000)) << c.what;
        peer.write(request(2, folder + "\\"));
        // Waits until the connection is gone and the throttled reader has drained what was
        // buffered.
        ASSERT_TRUE(waitUntil(
            [&] { return peer.state() == QAbstractSocket::UnconnectedState && peer.bytesAvailable() == 0; }, 60000))
            << c.what;
        received += peer.readAll();
        ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 1; })) << c.what;
        if (c.shrinkTo == 0) {
            EXPECT_TRUE(received == expected) << c.what << ": " << received.size() << " of " << expected.size();
            EXPECT_EQ(f.ends()[0].value, 1) << c.what;
            continue;
        }
        // The stream stops inside the file that shrank, without a closing
        // head; what came is the folder's own bytes.
        EXPECT_GT(received.size(), lastBody) << c.what;
        EXPECT_LT(received.size(), expected.size() - 280) << c.what;
        EXPECT_TRUE(received == expected.left(received.size())) << c.what;
        EXPECT_EQ(f.ends()[0].value, 0) << c.what;
    }
}

// Taking an entry away ends the transfers it allowed, even halfway through a
// large file; one still allowed by another entry goes on to its end.
TEST(FileServer, WithdrawnEntryEndsItsTransfers)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("shared"));
    const QString big = folder + QStringLiteral("/big.bin");
    ASSERT_TRUE(QDir().mkpath(folder));
    // 24 MiB, made sparse through resize.
    constexpr qint64 kSize = 24ll << 20;
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(kSize));
    }
    const QString self = QStringLiteral("127.0.0.1"), other = QStringLiteral("127.0.0.9");
    using Pub = TPublications;
    struct Case {
        const char *what;
        quint8 cmd;
        QString asked;
        std::function<void(Pub &)> grant, take;
        bool cut;
    };
    // grant lets the file through and take removes what allowed it; cut is true where nothing else
    // still allows the file afterwards.
    const Case cases[] = {
        {"unshared file", 1, big, [&](Pub &p) { p.publish(big); }, [&](Pub &p) { p.unpublish(big); }, true},
        {"unshared folder", 2, folder + "\\", [&](Pub &p) { p.publish(folder); }, [&](Pub &p) { p.unpublish(folder); },
         true},
        {"offer withdrawn", 1, big, [&](Pub &p) { p.offer(self, big); }, [&](Pub &p) { p.withdraw(self, big); }, true},
        {"every offer withdrawn", 1, big, [&](Pub &p) { p.offer(self, big); }, [&](Pub &p) { p.withdrawAll(self); },
         true},
        {"all cleared", 1, big, [&](Pub &p) { p.publish(big); }, [&](Pub &p) { p.clear(); }, true},
        {"still inside a shared folder", 1, big,
         [&](Pub &p) {
             p.publish(folder);
             p.publish(big);
         },
         [&](Pub &p) { p.unpublish(big); }, false},
        {"another peer's offer withdrawn", 1, big,
         [&](Pub &p) {
             p.offer(self, big);
             p.offer(other, big);
         },
         [&](Pub &p) { p.withdrawAll(other); }, false},
    };
    // A file request's full reply is three heads plus the body. A folder reply holding only
    // big.bin also has three heads: opening, the file's own and closing.
    const qint64 whole = 3 * TTransferHead::kSize + kSize;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture for each case keeps ends()[0] this case's.
        ServerFixture f;
        c.grant(f.server.publications());
        RawPeer peer(f.server.port());
        peer.send(request(c.cmd, c.asked));
        // 1 MiB having arrived shows that the transfer is under way.
        ASSERT_TRUE(peer.waitBytes(1 << 20));
        // The peer reads nothing meanwhile: the transfer waits for room, halfway.
        c.take(f.server.publications());
        // With its grant gone, the server closes before the whole reply and reports 0. Where
        // another entry or offer still allows the file, all the bytes arrive.
        if (c.cut) {
            ASSERT_TRUE(peer.waitClosed(5000));
            EXPECT_LT(peer.received.size(), whole);
            ASSERT_TRUE(waitUntil([&] { return f.ends().size() == 1; }));
            EXPECT_EQ(f.ends()[0].value, 0);
        } else {
            EXPECT_TRUE(peer.waitBytes(whole, 30000));
            EXPECT_EQ(peer.received.size(), whole);
        }
    }
}
