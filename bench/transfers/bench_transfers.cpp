// SPDX-License-Identifier: GPL-3.0-or-later
// Files and folders offered in a conversation and received through the whole
// program: the sender is a qor-peer on 127.0.0.2, the receiver this process,
// a session with its main window and a chat window open for the sender on
// 127.0.0.1 (a file request over loopback leaves from 127.0.0.1, so the
// sender serves its offer to that address). Baselines in the same run: the
// raw file protocol (a file server in a child process of this program), tar |
// socat | tar and socat with 1 MiB blocks. While the large file arrives, a key
// press goes to the chat window's input box every 20 ms.
//
//   QOR_BENCH_FILE_MB       size of the large file in MiB (default 2048)
//   QOR_BENCH_FOLDER_FILES  files in the folder (default 10000)
//   QOR_BENCH_FOLDER_KB     size of each of them (default 4)
//   QOR_BENCH_FOLDER_ROUNDS rounds of the folder measurements (default 3)
//   QOR_BENCH_FILE_ROUNDS   rounds of the large-file measurements (default 2)
//   QOR_BENCH_DIR           where to put the data (default a temporary folder)
// Rates are of each method's fastest round, CPU seconds (both sides) their medians.
#include "app/startup.h"
#include "conversations/core/fileoffers.h"
#include "conversations/ui/chatwindows.h"
#include "conversations/ui/talkwindow.h"
#include "files/core/filesendclient.h"
#include "files/core/filesendserver.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "shell/ui/chatwiring.h"
#include "shell/ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QInputDevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

#include "benchfiles.h"
#include "benchutil.h"
#include "inputprobe.h"

using namespace qor;
using bench::InputProbe;
using bench::residentMiB;
using bench::waitUntil;
using namespace qor::bench;

namespace {

const QString kReceiverIp = QStringLiteral("127.0.0.1");
const QString kSenderIp = QStringLiteral("127.0.0.2");
const QString kReceiverMac = QStringLiteral("AAAA00000001");
const QString kSenderMac = QStringLiteral("B0000000BE01");
constexpr quint16 kPort = 21111;
constexpr quint16 kFilePort = 21112;

// What a failed run leaves behind otherwise: the data and the child processes.
QString g_dataDir;
std::vector<qint64> g_children;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_transfers: FAILED: %s\n", qPrintable(what));
    std::fflush(stderr);
    for (qint64 pid : g_children)
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    if (!g_dataDir.isEmpty())
        QDir(g_dataDir).removeRecursively();
    std::_Exit(1);
}

// Every figure of this benchmark is named under it.
constexpr char kPrefix[] = "transfers";

// The raw protocol's server (child mode): publishes root on address, prints its port.
int serve(const QString &root, const QString &address)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the run, even a failed one
    TFileSendServer server;
    server.SetBindAddress(QHostAddress(address));
    server.SetPort(0);
    server.publications().publish(root);
    if (!server.SetActive(true))
        return 1;
    std::printf("%u\n", server.port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The sending colleague: qor-peer with its own data root, driven by commands.
class SenderPeer {
public:
    SenderPeer(const QString &binary, const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QOR_HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_proc, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_proc.start(binary,
                     {QStringLiteral("--bind"), kSenderIp, QStringLiteral("--ip"), kSenderIp, QStringLiteral("--port"),
                      QString::number(kPort), QStringLiteral("--file-port"), QString::number(kFilePort),
                      QStringLiteral("--mac"), kSenderMac, QStringLiteral("--broadcast"), kReceiverIp,
                      QStringLiteral("--name"), QStringLiteral("发送者")});
        if (!m_proc.waitForStarted(10000))
            fail(QStringLiteral("qor-peer did not start: ") + binary);
        g_children.push_back(m_proc.processId());
    }
    ~SenderPeer()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        command(QStringLiteral("quit"));
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    void command(const QString &line) { m_proc.write((line + QLatin1Char('\n')).toUtf8()); }
    bool seen(const QString &event, const QString &key, const QString &value) const
    {
        return std::any_of(m_events.begin(), m_events.end(), [&](const QJsonObject &o) {
            return o.value(QStringLiteral("event")).toString() == event && o.value(key).toVariant().toString() == value;
        });
    }
    qint64 pid() const { return m_proc.processId(); }
    bool running() const { return m_proc.state() == QProcess::Running; }

private:
    void read()
    {
        m_buffer += m_proc.readAllStandardOutput();
        qsizetype nl;
        while ((nl = m_buffer.indexOf('\n')) >= 0) {
            const QJsonObject o = QJsonDocument::fromJson(m_buffer.left(nl)).object();
            m_buffer.remove(0, nl + 1);
            // Progress of the sender's own transfers is not kept: only what the run waits for.
            const QString e = o.value(QStringLiteral("event")).toString();
            if (e == QLatin1String("online") || e == QLatin1String("started") || e == QLatin1String("offersSent") ||
                e == QLatin1String("fileAdded") || e == QLatin1String("error"))
                m_events.push_back(o);
        }
    }
    QProcess m_proc;
    QByteArray m_buffer;
    std::vector<QJsonObject> m_events;
};

// Every file below src has its size below dst, and sampled ones the same bytes.
void verifyFolder(const QString &src, const QString &dst, const char *what)
{
    QDirIterator it(src, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int n = 0;
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(src).relativeFilePath(it.filePath());
        const QFileInfo copy(dst + u'/' + rel);
        if (!copy.isFile() || copy.size() != it.fileInfo().size())
            fail(QStringLiteral("%1: %2 missing or of another size").arg(QLatin1String(what), copy.filePath()));
        if (n++ % 97 == 0) {
            QFile a(it.filePath()), b(copy.filePath());
            if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
                fail(QStringLiteral("%1: %2 differs").arg(QLatin1String(what), copy.filePath()));
        }
    }
    if (census(dst) != census(src))
        fail(QStringLiteral("%1: more files than sent").arg(QLatin1String(what)));
}

// Same size, and the same bytes in 32 sampled MiB and the last one.
void verifyFile(const QString &src, const QString &dst, const char *what)
{
    QFile a(src), b(dst);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        fail(QStringLiteral("%1: %2 missing or of another size").arg(QLatin1String(what), dst));
    const qint64 chunk = 1 << 20;
    QRandomGenerator rng(11);
    std::vector<qint64> offsets{qMax<qint64>(0, a.size() - chunk)};
    for (int i = 0; i < 32; ++i)
        offsets.push_back(qint64(rng.bounded(quint64(qMax<qint64>(1, a.size())))) & ~(chunk - 1));
    for (qint64 at : offsets) {
        a.seek(at);
        b.seek(at);
        if (a.read(chunk) != b.read(chunk))
            fail(QStringLiteral("%1: %2 differs at %3").arg(QLatin1String(what), dst).arg(at));
    }
}

// The raw protocol: one download from the child server, seconds until its end event.
double rawDownload(quint16 port, const QString &remote, const QString &target)
{
    TFileSendClient client;
    QEventLoop loop;
    int code = -1;
    QElapsedTimer t;
    double seconds = 0;
    QObject::connect(&client, &TFileSendClient::OnEnd, [&](const QString &, const QString &, int c, int, int) {
        seconds = t.nsecsElapsed() / 1e9;
        code = c;
        loop.quit();
    });
    t.start();
    if (!client.Start(kSenderIp, port, remote, target, 0, 0))
        fail(QStringLiteral("raw download did not start"));
    loop.exec();
    if (code != 1)
        fail(QStringLiteral("raw download of %1 ended with %2").arg(remote).arg(code));
    return seconds;
}

struct OfferRun {
    double seconds = 0;          // offer command to end event
    double offerMs = 0;          // offer command to the offer arriving
    double maxProgressGapMs = 0; // longest time without a report (begin, progress) while receiving
    int progressReports = 0;
};

// Offers path from the sender and receives it into target through the
// session: the offer arrives, Receive starts it, the end event finishes.
OfferRun offerAndReceive(TQorClient &session, SenderPeer &sender, const QString &path, const QString &caption,
                         const QString &target)
{
    TFileOffers &offers = session.offers();
    OfferRun run;
    QEventLoop loop;
    QElapsedTimer t;
    int code = -1;
    qint64 lastReportNs = 0;
    auto report = [&] {
        const qint64 now = t.nsecsElapsed();
        run.maxProgressGapMs = std::max(run.maxProgressGapMs, (now - lastReportNs) / 1e6);
        lastReportNs = now;
    };
    QObject guard;
    QObject::connect(&offers, &TFileOffers::offersArrived, &guard, [&](const QString &mac, int) {
        if (mac != kSenderMac || run.offerMs > 0)
            return;
        run.offerMs = t.nsecsElapsed() / 1e6;
        const QList<TFileOffers::Item> list = offers.offers(mac);
        int row = -1;
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).caption == caption)
                row = i;
        // As a click on the offer would: after the arrival has been handled.
        QMetaObject::invokeMethod(
            &guard,
            [&, row] {
                if (!offers.Receive(kSenderMac, row, target))
                    fail(QStringLiteral("Receive refused row %1 of %2").arg(row).arg(caption));
            },
            Qt::QueuedConnection);
    });
    QObject::connect(
        &offers, &TFileOffers::receiveBegun, &guard,
        [&](const QString &, const QString &, const QString &, qint64) { lastReportNs = t.nsecsElapsed(); });
    QObject::connect(&offers, &TFileOffers::receiveProgress, &guard,
                     [&](const QString &, const QString &, qint64, qint64) {
                         ++run.progressReports;
                         report();
                     });
    QObject::connect(&offers, &TFileOffers::receiveEnded, &guard,
                     [&](const QString &mac, const QString &, const QString &, int c) {
                         if (mac != kSenderMac)
                             return;
                         run.seconds = t.nsecsElapsed() / 1e9;
                         code = c;
                         loop.quit();
                     });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(30 * 60 * 1000);
    t.start();
    sender.command(QStringLiteral("offerfiles %1 %2").arg(kReceiverMac, path));
    loop.exec();
    if (code != 1)
        fail(QStringLiteral("offer path: %1 ended with %2").arg(caption).arg(code));
    return run;
}

// Round r runs the methods starting at the r-th, so none always goes first
// (after the data was made) or last.
void runRotated(const std::vector<std::function<void()>> &methods, int r)
{
    for (size_t i = 0; i < methods.size(); ++i)
        methods[(i + size_t(r)) % methods.size()]();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        return serve(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariable("QOR_ISOLATED") != QLatin1String("1"))
        fail(QStringLiteral("run me through scripts/isolate.sh (I bind 127.0.0.1:21111 and start qor-peer)"));

    const int fileMiB = envInt("QOR_BENCH_FILE_MB", 2048);
    const int folderFiles = envInt("QOR_BENCH_FOLDER_FILES", 10000);
    const int folderKiB = envInt("QOR_BENCH_FOLDER_KB", 4);
    const int folderRounds = envInt("QOR_BENCH_FOLDER_ROUNDS", 3);
    const int fileRounds = envInt("QOR_BENCH_FILE_ROUNDS", 2);
    const QString base = qEnvironmentVariable("QOR_BENCH_DIR");
    QTemporaryDir tmp((base.isEmpty() ? QDir::tempPath() : base) + QStringLiteral("/qor-bench-transfers-XXXXXX"));
    if (!tmp.isValid())
        fail(QStringLiteral("no temporary folder"));
    g_dataDir = tmp.path();
    const QString src = tmp.filePath(QStringLiteral("src"));
    const QString dst = tmp.filePath(QStringLiteral("dst"));
    QDir().mkpath(src);
    QDir().mkpath(dst);
    const QString big = src + QStringLiteral("/big.bin");
    const QString folder = src + QStringLiteral("/folder");
    makeBigFile(big, fileMiB);
    makeFolder(folder, folderFiles, folderKiB);
    flushDisk();

    // The receiver: this process, the whole program with its main window.
    const QString home = tmp.filePath(QStringLiteral("receiver"));
    QDir().mkpath(home);
    qputenv("QOR_HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
    TQorClient session;
    TQorClient::Options o;
    o.bindAddress = QHostAddress(kReceiverIp);
    o.port = kPort;
    o.filePort = o.peerFilePort = kFilePort;
    o.identity = {QStringLiteral("receiverpc"), kReceiverIp, kReceiverMac, kSenderIp};
    session.setOptions(o);
    if (session.open() != TQorClient::Failure::None)
        fail(QStringLiteral("the receiver's store did not open"));
    auto window = std::make_unique<TfrmAO>(session);
    StartQor(session, *window);
    window->show();
    if (!session.engine() || !session.fileServer())
        fail(QStringLiteral("the receiver cannot listen on %1:%2/%3").arg(kReceiverIp).arg(kPort).arg(kFilePort));

    // The raw protocol's server, idle while the others run.
    QProcess rawServer;
    rawServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    rawServer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), src, kSenderIp});
    if (!rawServer.waitForReadyRead(10000))
        fail(QStringLiteral("the raw file server did not start"));
    g_children.push_back(rawServer.processId());
    const quint16 rawPort = quint16(rawServer.readLine().trimmed().toUInt());

    const QString senderHome = tmp.filePath(QStringLiteral("sender"));
    QDir().mkpath(senderHome);
    SenderPeer sender(QStringLiteral(QOR_PEER_BINARY), senderHome);
    if (!waitUntil(
            [&] {
                const TUserObject *u = session.roster().user(kSenderMac);
                return u && u->online && sender.seen(QStringLiteral("online"), QStringLiteral("mac"), kReceiverMac);
            },
            20000))
        fail(QStringLiteral("the sender and the receiver did not see each other online"));

    TfrmTalk *talk = window->chat().OpenChat(kSenderMac);
    if (!talk || !waitUntil([&] { return talk->viewReady(); }, 10000))
        fail(QStringLiteral("no chat window for the sender"));
    auto *input = talk->findChild<QTextEdit *>(QStringLiteral("edtSendMsg"));
    if (!input)
        fail(QStringLiteral("no edtSendMsg in the chat window"));

    // CPU seconds of this process, the raw server, the sender and the reaped shell baselines.
    auto cpuNow = [&] {
        return std::array<double, 4>{ownCpu(), processCpu(rawServer.processId()), processCpu(sender.pid()),
                                     childrenCpu()};
    };
    auto cpuSince = [&](const std::array<double, 4> &t0) {
        const auto t1 = cpuNow();
        return (t1[0] - t0[0]) + (t1[1] - t0[1]) + (t1[2] - t0[2]) + (t1[3] - t0[3]);
    };
    // The least disturbed round of each: on a shared machine, others' load only ever adds time.
    auto best = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };

    // 1, 2. The folder: tar | socat | tar, the raw protocol, the offer path, round by round.
    {
        std::vector<double> tarS, rawS, offerS, offerMs, tarCpu, rawCpu, offerCpu;
        const QString caption = QFileInfo(folder).fileName();
        const std::vector<std::function<void()>> methods{
            [&] {
                const QString tarDst = dst + QStringLiteral("/folder.tar");
                QDir().mkpath(tarDst);
                const quint16 p = freePort();
                const auto cpu0 = cpuNow();
                tarS.push_back(
                    timedPipe(QStringLiteral("socat -u TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr - | tar -C %2 -xf -")
                                  .arg(p)
                                  .arg(tarDst),
                              QStringLiteral("tar -C %1 -cf - . | socat -u - TCP:127.0.0.1:%2,retry=200,interval=0.01")
                                  .arg(folder)
                                  .arg(p)));
                tarCpu.push_back(cpuSince(cpu0));
                verifyFolder(folder, tarDst, "tar | socat | tar");
                QDir(tarDst).removeRecursively();
                flushDisk();
            },
            [&] {
                const QString rawDst = dst + QStringLiteral("/folder.raw");
                QDir().mkpath(rawDst);
                const auto cpu0 = cpuNow();
                rawS.push_back(rawDownload(rawPort, folder + QStringLiteral("\\"), rawDst + u'/'));
                rawCpu.push_back(cpuSince(cpu0));
                verifyFolder(folder, rawDst, "raw protocol");
                QDir(rawDst).removeRecursively();
                flushDisk();
            },
            [&] {
                const QString offerDst = dst + QStringLiteral("/folder.offer");
                const auto cpu0 = cpuNow();
                const OfferRun run = offerAndReceive(session, sender, folder, caption, offerDst);
                offerCpu.push_back(cpuSince(cpu0));
                verifyFolder(folder, offerDst, "offer path");
                QDir(offerDst).removeRecursively();
                flushDisk();
                offerS.push_back(run.seconds);
                offerMs.push_back(run.offerMs);
            },
        };
        for (int r = 0; r < folderRounds; ++r)
            runRotated(methods, r);

        const double tar = best(tarS), raw = best(rawS), offer = best(offerS);
        bench::printFigure(kPrefix, "folder.tar_socat", folderFiles / tar, "files/s");
        bench::printFigure(kPrefix, "folder.raw", folderFiles / raw, "files/s");
        bench::printFigure(kPrefix, "folder", folderFiles / offer, "files/s");
        bench::printRatio(kPrefix, "folder_vs_raw", raw / offer);
        bench::printRatio(kPrefix, "folder_vs_tar_socat", tar / offer);
        bench::printFigure(kPrefix, "folder.offer_arrival", median(offerMs), "ms");
        // Both sides together, steadier than the rates when others share the machine.
        bench::printFigure(kPrefix, "folder.tar_socat_cpu", median(tarCpu), "s");
        bench::printFigure(kPrefix, "folder.raw_cpu", median(rawCpu), "s");
        bench::printFigure(kPrefix, "folder.cpu", median(offerCpu), "s");
    }

    // 3, 4. The large file: socat with 1 MiB blocks, the raw protocol, then
    // the offer path while the user types into the chat window.
    {
        std::vector<double> idleDelays;
        {
            InputProbe idle(input);
            idle.start();
            waitUntil([] { return false; }, 1000);
            idle.stop();
            idleDelays = idle.delays;
        }
        input->clear();

        std::vector<double> socatS, rawS, offerS, socatCpu, rawCpu, senderCpu, receiverCpu, delays;
        double maxGap = 0, rssGrowth = 0;
        int reports = 0;
        const std::vector<std::function<void()>> methods{
            [&] {
                const QString socatOut = dst + QStringLiteral("/big.socat");
                const quint16 p = freePort();
                const auto cpu0 = cpuNow();
                socatS.push_back(timedPipe(
                    QStringLiteral("socat -b 1048576 -u TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr OPEN:%2,creat,trunc")
                        .arg(p)
                        .arg(socatOut),
                    QStringLiteral("socat -b 1048576 -u OPEN:%1 TCP:127.0.0.1:%2,retry=200,interval=0.01")
                        .arg(big)
                        .arg(p)));
                socatCpu.push_back(cpuSince(cpu0));
                verifyFile(big, socatOut, "socat");
                QFile::remove(socatOut);
                flushDisk();
            },
            [&] {
                // The raw protocol on the same file: what the offer path adds to it.
                const QString rawOut = dst + QStringLiteral("/big.raw");
                const auto cpu0 = cpuNow();
                rawS.push_back(rawDownload(rawPort, big, rawOut));
                rawCpu.push_back(cpuSince(cpu0));
                verifyFile(big, rawOut, "raw protocol");
                QFile::remove(rawOut);
                flushDisk();
            },
            [&] {
                const QString offerOut = dst + QStringLiteral("/big.bin");
                const double rss0 = residentMiB();
                const auto cpu0 = cpuNow();
                InputProbe busy(input);
                busy.rssPeak = rss0;
                busy.start();
                const OfferRun run = offerAndReceive(session, sender, big, QStringLiteral("big.bin"), offerOut);
                busy.stop();
                const auto cpu1 = cpuNow();
                senderCpu.push_back(cpu1[2] - cpu0[2]);
                receiverCpu.push_back(cpu1[0] - cpu0[0]);
                verifyFile(big, offerOut, "offer path");
                QFile::remove(offerOut);
                flushDisk();
                if (busy.delays.empty())
                    fail(QStringLiteral("no key press reached the input box"));
                offerS.push_back(run.seconds);
                delays.insert(delays.end(), busy.delays.begin(), busy.delays.end());
                maxGap = std::max(maxGap, run.maxProgressGapMs);
                reports += run.progressReports;
                rssGrowth = std::max(rssGrowth, busy.rssPeak - rss0);
                input->clear();
            },
        };
        for (int r = 0; r < fileRounds; ++r)
            runRotated(methods, r);

        const double socat = best(socatS), raw = best(rawS), offer = best(offerS);
        bench::printFigure(kPrefix, "big_file.socat_1m", fileMiB / socat, "MiB/s");
        bench::printFigure(kPrefix, "big_file.raw", fileMiB / raw, "MiB/s");
        bench::printFigure(kPrefix, "big_file", fileMiB / offer, "MiB/s");
        bench::printRatio(kPrefix, "big_file_vs_socat_1m", socat / offer);
        bench::printRatio(kPrefix, "big_file_vs_raw", raw / offer);
        bench::printFigure(kPrefix, "big_file.socat_1m_cpu", median(socatCpu), "s");
        bench::printFigure(kPrefix, "big_file.raw_cpu", median(rawCpu), "s");
        bench::printFigure(kPrefix, "big_file.sender_cpu", median(senderCpu), "s");
        bench::printFigure(kPrefix, "big_file.receiver_cpu", median(receiverCpu), "s");
        bench::printFigure(kPrefix, "big_file.input_max", *std::max_element(delays.begin(), delays.end()), "ms");
        bench::printFigure(kPrefix, "big_file.input_p99", percentile(delays, 0.99), "ms");
        bench::printFigure(kPrefix, "big_file.input_presses", double(delays.size()), "presses");
        bench::printFigure(kPrefix, "idle.input_p99", percentile(idleDelays, 0.99), "ms");
        bench::printFigure(kPrefix, "big_file.progress_gap_max", maxGap, "ms");
        bench::printFigure(kPrefix, "big_file.progress_reports", reports, "reports");
        bench::printFigure(kPrefix, "big_file.receiver_rss_growth", rssGrowth, "MiB");
    }
    bench::printFigure(kPrefix, "receiver_peak_rss", peakRssMiB(), "MiB");

    rawServer.kill();
    rawServer.waitForFinished();
    window->chat().windows().closeAll();
    window->FormDestroy();
    window.reset();
    return 0;
}
