// SPDX-License-Identifier: GPL-3.0-or-later
// The file sharing window opening while colleagues answer: each colleague an
// engine of its own on an address of its own (on a thread of their own, so
// that only the receiving side runs on the program's thread) answers the
// window's query with a catalogue of many entries. The figure is how long
// after the last answer left every row is listed in the window's lists and
// painted; the baseline is the same answers taken by the catalogue service
// alone, without a window.
//
// Then a folder of many files is added: how long until it is listed, and the
// longest the event loop went without a turn meanwhile, against counting the
// same folder's size directly.
//
// Sizes: QOR_BENCH_SHARE_COLLEAGUES (default 50) answering
// QOR_BENCH_SHARE_ENTRIES (default 200) entries each; QOR_BENCH_SHARE_RUNS
// (default 5) openings; QOR_BENCH_SHARE_FILES (default 100000) in the folder.
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "sharing/core/sharecatalogue.h"
#include "sharing/ui/sharewindow.h"
#include "transport/core/udpevents.h"
#include "transport/core/udpobject.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "benchutil.h"
#include "inputprobe.h"
#include "paintwatch.h"

using namespace qor;
using bench::envInt;
using bench::median;
using bench::waitUntil;

namespace {

// The session and every colleague engine bind this same port, each on its own loopback address.
constexpr quint16 kPort = 21511;
// Colleague i gets host 10 + i, so 240 colleagues reach host 249 and stay within an address byte.
constexpr int kMaxColleagues = 240;

QString loopback(int net, int host)
{
    // The second octet separates the session (net 0) from colleagues (net 1). The third comes from
    // the pid, so concurrent runs use different subnets: pid 1234, net 1, host 10 gives
    // 127.101.235.10.
    return QStringLiteral("127.%1.%2.%3").arg(100 + net).arg(1 + ::getpid() % 250).arg(host);
}
QString colleagueIp(int i)
{
    return loopback(1, 10 + i);
}
QString colleagueMac(int i)
{
    // "D0" plus the index as ten zero-padded hex digits in upper case, e.g. 26 gives
    // "D000000001A".
    return QStringLiteral("D0%1").arg(i, 10, 16, QLatin1Char('0')).toUpper();
}
QString colleagueName(int i)
{
    return QStringLiteral("同事%1").arg(i);
}

// UserIP is the address the matching Colleagues engine binds.
TUserCard colleagueCard(int i)
{
    TUserCard c;
    c.UserMac = colleagueMac(i);
    c.UserName = colleagueName(i);
    c.UserIP = colleagueIp(i);
    c.UserHead = QString::number(i % 73);
    c.UserPCName = QStringLiteral("PC-%1").arg(i);
    c.UserGroup = QStringLiteral("生产部");
    c.status = 1;
    return c;
}

QString catalogueOf(int colleague, int entries)
{
    QList<sharing::CatalogueEntry> list;
    for (int e = 0; e < entries; ++e) {
        // Every fourth entry (e = 0, 4, 8, …) is a path ending in a backslash; the rest end in a
        // file name.
        const QString path = e % 4 == 0 ? QStringLiteral("/home/user%1/共享/资料%2\\").arg(colleague).arg(e)
                                        : QStringLiteral("/home/user%1/共享/文档%2.doc").arg(colleague).arg(e);
        // The category cycles with e % 5, so 200 entries put 40 in each category, which is what
        // listed() expects. Sizes grow with e.
        list.append({sharing::categories().at(e % 5), sharing::sizeText(qint64(e) * 7919), path});
    }
    return sharing::buildCatalogueText(list);
}

// The colleagues, each an engine on his own address.
class Colleagues : public QObject {
public:
    // Binding happens at construction, and any failure ends the whole process. The catalogue texts
    // are built here, so answerAll only sends.
    Colleagues(int count, int entries, const QString &target, quint16 port) : m_target(target), m_port(port)
    {
        for (int i = 0; i < count; ++i) {
            auto e =
                std::make_unique<TUdpObject>(encodeMsgHeader(buildMsgHeader(mtAck, colleagueName(i), colleagueMac(i))));
            e->SetBindAddress(QHostAddress(colleagueIp(i)));
            e->SetPort(kPort);
            // Incoming datagrams are ignored; the engines only send.
            e->OnReceive = [](const TUdpMessage &) {};
            if (!e->SetActive(true)) {
                std::fprintf(stderr, "bench_sharing: colleague %d cannot bind %s\n", i, qPrintable(colleagueIp(i)));
                std::exit(1);
            }
            m_engines.push_back(std::move(e));
            m_texts << catalogueOf(i, entries);
        }
    }
    // Sends every colleague's catalogue, under a share-list header in its own name, to the
    // session's address and port. Each call returns once every answer has been handed to its
    // engine.
    void answerAll()
    {
        for (size_t i = 0; i < m_engines.size(); ++i) {
            const QByteArray header =
                encodeMsgHeader(buildMsgHeader(mtShareList, colleagueName(int(i)), colleagueMac(int(i))));
            m_engines[i]->Send(m_target, QString(), m_texts.at(qsizetype(i)), QByteArray(), QByteArray(), QByteArray(),
                               header, ++m_id, 1, 0, 201, m_port);
        }
    }

private:
    QString m_target;
    quint16 m_port;
    std::vector<std::unique_ptr<TUdpObject>> m_engines;
    QStringList m_texts;
    // Keeps counting across calls: 50 colleagues, two answer rounds per run and 5 runs give ids 1
    // to 500.
    qint32 m_id = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication exists, so widgets can be created and painted with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = std::min(kMaxColleagues, envInt("QOR_BENCH_SHARE_COLLEAGUES", 50));
    const int entries = envInt("QOR_BENCH_SHARE_ENTRIES", 200);
    const int runs = envInt("QOR_BENCH_SHARE_RUNS", 5);
    // For example, 50 colleagues × 200 entries = 10000 rows per full listing.
    const int rows = count * entries;

    QTemporaryDir home;
    // Both variables point into the temporary directory before the session is created, so it reads
    // and writes no real user data.
    qputenv("QOR_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    TQorClient session;
    TQorClient::Options o;
    o.bindAddress = QHostAddress(loopback(0, 1));
    o.port = kPort;
    o.filePort = 0;
    o.identity = {QStringLiteral("benchpc"), loopback(0, 1), QStringLiteral("AAAA00000001"), loopback(0, 255)};
    session.setOptions(o);
    // start is attempted only if open succeeded.
    if (session.open() != TQorClient::Failure::None || session.start() != TQorClient::Failure::None) {
        std::fprintf(stderr, "bench_sharing: the session cannot start\n");
        return 1;
    }
    // The colleagues are entered into the roster before any answer arrives.
    for (int i = 0; i < count; ++i) {
        const TUserCard c = colleagueCard(i);
        session.roster().ApplyUserCard(c, c.UserIP);
    }

    QThread generatorThread;
    generatorThread.start();
    Colleagues *colleagues = nullptr;
    QObject context;
    // The context lives on the generator thread, so onGenerator runs each function there and waits
    // for it to finish. The engines are created, used and deleted on that thread, and the main
    // thread keeps only the receiving side.
    context.moveToThread(&generatorThread);
    auto onGenerator = [&](const std::function<void()> &fn) {
        QMetaObject::invokeMethod(&context, fn, Qt::BlockingQueuedConnection);
    };
    onGenerator([&] { colleagues = new Colleagues(count, entries, loopback(0, 1), kPort); });

    TShareCatalogue &shares = session.shares();
    TFrm_Share window(session);
    // lvShare0 is the list holding every row.
    QTreeView *all = window.findChild<QTreeView *>(QStringLiteral("lvShare0"));
    bench::PaintWatch watch(all->viewport());

    // Every list holds its rows: All every one, each category a fifth.
    auto listed = [&] {
        if (all->model()->rowCount() != rows)
            return false;
        int sum = 0;
        for (int tag = 1; tag < TFrm_Share::kListCount; ++tag)
            sum += window.findChild<QTreeView *>(QStringLiteral("lvShare%1").arg(tag))->model()->rowCount();
        return sum == rows;
    };

    std::vector<double> windowMs, openMs, coreMs;
    for (int run = 0; run < runs; ++run) {
        // With the window: opened, then the answers.
        QElapsedTimer open;
        open.start();
        window.showShare();
        QCoreApplication::processEvents();
        onGenerator([&] { colleagues->answerAll(); });
        // Started after answerAll returns, which is when the last answer has left.
        QElapsedTimer sinceLast;
        sinceLast.start();
        watch.reset();
        if (!waitUntil([&] { return listed(); }, 30000)) {
            std::fprintf(stderr, "bench_sharing: only %d of %d rows listed\n", all->model()->rowCount(), rows);
            return 1;
        }
        // Reset again once every row is listed, and then a repaint is forced, so painted() only
        // counts a paint that happened after the last row arrived.
        watch.reset();
        all->viewport()->update();
        waitUntil([&] { return watch.painted(); }, 5000);
        windowMs.push_back(sinceLast.nsecsElapsed() / 1e6);
        openMs.push_back(open.nsecsElapsed() / 1e6);
        window.hide();
        QCoreApplication::processEvents();

        // Without a window: the service alone takes the same answers.
        shares.BeginListing();
        onGenerator([&] { colleagues->answerAll(); });
        sinceLast.restart();
        if (!waitUntil([&] { return shares.rows().rowCount() == rows; }, 30000)) {
            std::fprintf(stderr, "bench_sharing: the service listed only %d of %d rows\n", shares.rows().rowCount(),
                         rows);
            return 1;
        }
        coreMs.push_back(sinceLast.nsecsElapsed() / 1e6);
        shares.EndListing();
        // The rows are emptied so the next run's count starts from zero.
        shares.rows().clear();
    }
    const double w = median(windowMs), c = median(coreMs);
    const QByteArray name = QStringLiteral("listed_%1x%2_after_last_answer").arg(count).arg(entries).toLatin1();
    bench::printFigure("sharing", name.constData(), w, "ms");
    bench::printFigure("sharing", "open_to_all_listed", median(openMs), "ms");
    bench::printFigure("sharing", "service_only_after_last_answer", c, "ms");
    // The baseline is taken as at least 0.1 ms, so a zero measurement cannot divide by zero.
    bench::printRatio("sharing", name.constData(), w / std::max(0.1, c));

    // A folder of many files, counted while the event loop keeps turning.
    const int files = envInt("QOR_BENCH_SHARE_FILES", 100000);
    QTemporaryDir disk;
    for (int i = 0; i < files; ++i) {
        // Files go 1000 per subfolder: files 0–999 in big/d0, 1000 in d1. The folder is created at
        // the first file of each thousand.
        const QString dir = disk.filePath(QStringLiteral("big/d%1").arg(i / 1000));
        if (i % 1000 == 0)
            QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/f%1.txt").arg(i));
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "bench_sharing: cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
        // File i holds i % 100 bytes, e.g. file 150 holds 50.
        f.write(QByteArray(i % 100, 'x'));
    }
    const QString folder = disk.filePath(QStringLiteral("big"));
    QElapsedTimer direct;
    direct.start();
    // Passed with the trailing backslash that the catalogue texts also use for folders.
    const qint64 size = TShareCatalogue::pathSize(folder + u'\\');
    const double directMs = direct.nsecsElapsed() / 1e6;
    window.showShare();
    QCoreApplication::processEvents();
    QElapsedTimer sinceTurn, adding;
    double longestTurnMs = 0;
    // Fires every 2 ms. The largest gap between two firings is the longest time the event loop
    // went without a turn while the folder was being added.
    QTimer turns;
    turns.setInterval(2);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestTurnMs = std::max(longestTurnMs, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
    });
    bool added = false;
    QObject::connect(&shares, &TShareCatalogue::shareAdded, [&] { added = true; });
    sinceTurn.start();
    turns.start();
    adding.start();
    window.addPath(folder + u'\\');
    if (!waitUntil([&] { return added; }, 60000)) {
        std::fprintf(stderr, "bench_sharing: the folder was never listed\n");
        return 1;
    }
    const double addMs = adding.nsecsElapsed() / 1e6;
    turns.stop();
    // A differing size is reported but does not fail the run.
    if (shares.localEntries().value(0).sizeText != sharing::sizeText(size))
        std::fprintf(stderr, "bench_sharing: the folder's size differs from the direct count\n");
    const QByteArray addName = QStringLiteral("add_folder_%1_files").arg(files).toLatin1();
    bench::printFigure("sharing", addName.constData(), addMs, "ms");
    bench::printFigure("sharing", "add_folder_longest_turn", longestTurnMs, "ms");
    bench::printFigure("sharing", "direct_count", directMs, "ms");
    bench::printRatio("sharing", addName.constData(), addMs / std::max(0.1, directMs));

    // The colleagues are deleted on the thread that created them, before that thread is stopped.
    onGenerator([&] { delete colleagues; });
    generatorThread.quit();
    generatorThread.wait();
    session.stop(false);
    return 0;
}
