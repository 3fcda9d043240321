// SPDX-License-Identifier: GPL-3.0-or-later
// The Qor program: start-up to the first painted main window over a large
// store, its memory, and how fast the friend tree follows 2,000 colleagues.
//
// Sizes: QOR_BENCH_MESSAGES (default 1000000) stored messages and
// QOR_BENCH_USERS (default 2000) known users and colleagues online. The store
// is built once per size in $TMPDIR and reused.
#include "app/startup.h"
#include "common/datafolders.h"
#include "peers/core/peerrecords.h"
#include "shell/ui/friendtree.h"
#include "shell/ui/mainwindow.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "transport/core/udpevents.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "benchutil.h"

using namespace qor;
using bench::envInt;
using bench::median;

namespace {

// "C0" plus i as ten zero-padded uppercase hex digits: i = 255 gives "C000000000FF".
QString userMac(int i)
{
    return QStringLiteral("C0%1").arg(i, 10, 16, QLatin1Char('0')).toUpper();
}
// X = 1 + pid % 250 lies in 1..250, so runs with different process ids usually get different
// loopback addresses.
QString loopback(int host)
{
    return QStringLiteral("127.94.%1.%2").arg(1 + ::getpid() % 250).arg(host);
}

TUserCard userCard(int i, int department, int status = 1)
{
    TUserCard c;
    c.UserMac = userMac(i);
    c.UserName = QStringLiteral("用户%1").arg(i);
    c.UserIP = QStringLiteral("10.78.%1.%2").arg(1 + i / 250).arg(1 + i % 250);
    c.UserHead = QString::number(i % 73);
    c.UserPCName = QStringLiteral("PC-%1").arg(i);
    c.UserGroup = QStringLiteral("部门%1").arg(department);
    c.UserSign = QStringLiteral("签名 %1").arg(i);
    c.status = status;
    return c;
}

// Dressed as a datagram arriving from the card's own IP, with a default font block and an all-zero
// group card, ready for the router's Dispatch.
TUdpMessage cardMessage(const TUserCard &c)
{
    TUdpMessage m;
    m.kind = 201;
    m.sourceIp = c.UserIP;
    m.header = encodeMsgHeader(buildMsgHeader(mtUserInfo, c.UserName, c.UserMac));
    m.userCard = encodeUserCard(c);
    m.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
    m.groupCard = QByteArray(kGroupCardSize, 0);
    return m;
}

// A data root holding `messages` messages and `users` users, built once.
QString storeRoot(int messages, int users)
{
    // Keyed by both sizes, so each pair of sizes has its own store.
    const QString root = QDir::tempPath() + QStringLiteral("/qor-bench-app-%1-%2").arg(messages).arg(users);
    const QString done = root + QStringLiteral("/complete");
    // The marker is written last, so a folder left by an interrupted build lacks it and is wiped
    // and rebuilt.
    if (QFile::exists(done))
        return root;
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    // QOR_HOME points at root before the folder is prepared and the database created; main sets it
    // again later for its own session.
    qputenv("QOR_HOME", root.toLocal8Bit());
    PrepareDataFolder();
    TDMOperate dm;
    if (!TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()) ||
        !dm.OpenDatabase(paths::databaseFile(), databasePassword())) {
        std::fprintf(stderr, "bench_app: cannot create the store in %s\n", qPrintable(root));
        std::exit(1);
    }
    QElapsedTimer t;
    t.start();
    {
        Transaction tx(dm.connection());
        // Users go in one transaction and messages in transactions of 20,000 rows, so 1,000,000
        // messages make 50 commits.
        for (int i = 0; i < users; ++i)
            dm.SaveUser(userCard(i, i % 40), QString(), false);
        tx.commit();
    }
    const TFontBlock font;
    const int batch = 20000;
    // This counter hides the marker path only inside the loop; the QFile after the loop sees the
    // path again.
    for (int done = 0; done < messages;) {
        Transaction tx(dm.connection());
        for (int i = 0; i < batch && done < messages; ++i, ++done) {
            // With 2,000 users, message 2,001 goes to user 1; the time value grows by 1 every
            // 2,000 messages.
            const int u = done % users;
            dm.AddUserMessage(QStringLiteral("用户%1").arg(u), QStringLiteral("10.0.0.1"), QStringLiteral("我"),
                              userMac(u), QStringLiteral("消息 %1 的内容").arg(done), font,
                              TDateTime(45000 + done / 2000.0), 0, 1, done % 2);
        }
        tx.commit();
    }
    // SQLite's TRUNCATE checkpoint moves the write-ahead log into the database file and empties
    // it, so launches do not start over a large log.
    dm.connection().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    dm.CloseDatabase();
    std::fprintf(stderr, "bench_app: store of %d messages, %d users built in %.1f s\n", messages, users,
                 t.elapsed() / 1000.0);
    QFile(done).open(QIODevice::WriteOnly);
    return root;
}

// Milliseconds until "painted" showed on stderr, and the child's resident MiB half a second later.
struct StartUp {
    double ms = 0;
    double rssMb = 0;
};

// Starts the real program and waits for its first painted main window.
StartUp startProgram(const QString &root)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Besides the store root, the child gets an offscreen platform, the qor.app info category,
    // per-process loopback addresses and a config folder under root.
    env.insert(QStringLiteral("QOR_HOME"), root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qor.app.info=true"));
    env.insert(QStringLiteral("QOR_BIND"), loopback(2));
    env.insert(QStringLiteral("QOR_IP"), loopback(2));
    env.insert(QStringLiteral("QOR_BROADCAST"), loopback(3));
    env.insert(QStringLiteral("QOR_MAC"), QStringLiteral("AAAA00000001"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(QOR_APP_BINARY), {});
    QByteArray log;
    StartUp s;
    // Polls stderr every 5 ms on a clock started before process creation. If the child exits or 60
    // s pass first, ms stays 0, and the check below prints the log and stops the run.
    while (p.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        p.waitForReadyRead(5);
        log += p.readAllStandardError();
        if (log.contains("painted")) {
            s.ms = t.nsecsElapsed() / 1e6;
            break;
        }
    }
    if (s.ms == 0) {
        std::fprintf(stderr, "bench_app: the program did not paint:\n%s\n", log.constData());
        std::exit(1);
    }
    QThread::msleep(500);
    s.rssMb = bench::rssMiB(p.processId());
    p.terminate();
    if (!p.waitForFinished(10000))
        p.kill();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messages = envInt("QOR_BENCH_MESSAGES", 1000000);
    const int users = envInt("QOR_BENCH_USERS", 2000);

    // 1. Start-up of the program over the large store.
    const QString root = storeRoot(messages, users);
    std::vector<double> startMs, rss;
    // The median of five is the third sorted launch; the max shows the worst one.
    for (int i = 0; i < 5; ++i) {
        const StartUp s = startProgram(root);
        startMs.push_back(s.ms);
        rss.push_back(s.rssMb);
    }
    std::printf("app.startup_to_paint %.1f ms\n", median(startMs));
    std::printf("app.startup_to_paint.max %.1f ms\n", *std::max_element(startMs.begin(), startMs.end()));
    std::printf("app.rss_after_startup %.1f MB\n", median(rss));
    std::fflush(stdout);

    // 2. The friend tree with every colleague online, in this process.
    QTemporaryDir home;
    // A fresh, empty home, so this in-process session does not open the large store.
    qputenv("QOR_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    PrepareDataFolder();
    TQorClient session;
    TQorClient::Options o;
    o.bindAddress = QHostAddress(loopback(4));
    o.filePort = 0;
    o.identity = {QStringLiteral("benchpc"), loopback(4), QStringLiteral("AAAA00000002"), loopback(5)};
    TQorClient::Timings timings;
    timings.refreshGuardMs = 0;
    timings.refreshWindowMs = 600000; // the rebuild is measured, not the window
    o.timings = timings;
    session.setOptions(o);
    if (session.open() != TQorClient::Failure::None)
        return 1;
    TfrmAO window(session);
    StartQor(session, window);
    window.show();
    QCoreApplication::processEvents();
    auto *tree = window.findChild<TFriendTree *>(QStringLiteral("tvMyFriend"));
    TQorClient &client = window.client();

    // Covers every Dispatch and one event pass, so work that the cards queue counts too.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < users; ++i)
        client.router().Dispatch(cardMessage(userCard(i, i % 40)));
    QCoreApplication::processEvents();
    std::printf("app.tree_fill %.1f ms\n", t.nsecsElapsed() / 1e6);
    // Expects one more user online than the cards dispatched here, and a node for the last
    // colleague's MAC.
    if (client.roster().onlineCount() != users + 1 || !tree->userNode(userMac(users - 1))) {
        std::fprintf(stderr, "bench_app: the tree has not every colleague (%d online)\n",
                     client.roster().onlineCount());
        return 1;
    }

    // One card change: a status change (text), a department change (move).
    std::vector<double> statusUs, moveUs;
    for (int k = 0; k < 200; ++k) {
        // 37 and 2,000 share no factor, so with the default 2,000 users the 200 samples touch 200
        // different users: k = 54 gives 1998, k = 55 gives 35.
        const int i = (k * 37) % users;
        // The status becomes 2, 3 or 4, never the fill's 1; the department is unchanged, so only
        // the status differs.
        const TUdpMessage status = cardMessage(userCard(i, i % 40, 2 + k % 3));
        t.start();
        client.router().Dispatch(status);
        statusUs.push_back(t.nsecsElapsed() / 1e3);
        // (i + 1 + k) % 40 differs from i % 40 except when k + 1 is a multiple of 40 (k = 39, 79,
        // ...); then this card repeats the one before it.
        const TUdpMessage move = cardMessage(userCard(i, (i + 1 + k) % 40, 2 + k % 3));
        t.start();
        client.router().Dispatch(move);
        moveUs.push_back(t.nsecsElapsed() / 1e3);
        // Events run between samples but outside the timings, which cover Dispatch alone.
        QCoreApplication::processEvents();
    }
    std::printf("app.card_change_status %.3f ms\n", median(statusUs) / 1000.0);
    std::printf("app.card_change_department %.3f ms\n", median(moveUs) / 1000.0);
    std::printf("app.card_change.max %.3f ms\n", std::max(*std::max_element(statusUs.begin(), statusUs.end()),
                                                          *std::max_element(moveUs.begin(), moveUs.end())) /
                                                     1000.0);

    // A manual refresh: everyone leaves the tree and answers again.
    std::vector<TUdpMessage> answers;
    // Built before the clock starts, so only Refresh and the dispatch are timed.
    for (int i = 0; i < users; ++i)
        answers.push_back(cardMessage(userCard(i, i % 40)));
    t.start();
    if (!client.presence().Refresh()) {
        std::fprintf(stderr, "bench_app: refresh ignored\n");
        return 1;
    }
    for (const TUdpMessage &m : answers)
        client.router().Dispatch(m);
    QCoreApplication::processEvents();
    const double rebuildMs = t.nsecsElapsed() / 1e6;
    if (tree->userKeysInOrder().size() != users + 1) {
        std::fprintf(stderr, "bench_app: the refresh left %lld nodes\n", qlonglong(tree->userKeysInOrder().size()));
        return 1;
    }
    std::printf("app.refresh_rebuild %.1f ms\n", rebuildMs);
    window.FormDestroy();
    return 0;
}
