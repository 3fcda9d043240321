// SPDX-License-Identifier: GPL-3.0-or-later
// File transfers over loopback into files on local disk, against socat
// (file to file) and tar | socat | tar measured in the same run. The server
// runs in a child process, so the receiving process's memory is the client's.
//
//   QOR_BENCH_FILE_MB       size of the large file (default 2048)
//   QOR_BENCH_FOLDER_FILES  files in the folder (default 10000)
//   QOR_BENCH_FOLDER_KB     size of each of them (default 4)
//   QOR_BENCH_DIR           where to put the data (default a temporary folder)
#include "files/core/filesendclient.h"
#include "files/core/filesendserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "benchfiles.h"
#include "benchutil.h"

using namespace qor;
using namespace qor::bench;

namespace {

// One download's outcome. code stays -1 unless OnEnd reports one.
struct Run {
    double seconds = 0;
    double rssGrowthMiB = 0;
    int code = -1;
};

// Runs a nested event loop until the client's OnEnd fires. A 20 ms timer samples memory in
// between, to catch a peak that has passed by the end. Growth is the larger of the peak and the
// final value, minus the start: before 40 MiB and peak 72 MiB give 32 MiB.
Run download(quint16 port, const QString &remote, const QString &target)
{
    TFileSendClient client;
    Run run;
    QEventLoop loop;
    const double before = rssMiB();
    double peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = qMax(peak, rssMiB()); });
    QObject::connect(&client, &TFileSendClient::OnEnd, [&](const QString &, const QString &, int code, int, int) {
        run.code = code;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    sampler.start(20);
    // A failed start would leave the loop waiting forever, so the process aborts instead.
    if (!client.Start(QStringLiteral("127.0.0.1"), port, remote, target, 0, 0))
        qFatal("start failed");
    loop.exec();
    run.seconds = t.nsecsElapsed() / 1e9;
    run.rssGrowthMiB = qMax(peak, rssMiB()) - before;
    return run;
}

// Every figure of this benchmark is named under it.
constexpr char kPrefix[] = "files";

// Child-process mode. Port 0 lets the system choose a free port. That port is printed as one line
// and flushed, so the parent's waitForReadyRead sees it. The event loop then serves until the
// parent kills the process.
int serve(const QString &root)
{
    TFileSendServer server;
    server.SetBindAddress(QHostAddress::LocalHost);
    server.SetPort(0);
    server.publications().publish(root);
    if (!server.SetActive(true))
        return 1;
    std::printf("%u\n", server.port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The parent starts this same executable with --serve and a folder to become the server.
    if (argc == 3 && qstrcmp(argv[1], "--serve") == 0)
        return serve(QString::fromLocal8Bit(argv[2]));

    const int fileMiB = envInt("QOR_BENCH_FILE_MB", 2048);
    const int folderFiles = envInt("QOR_BENCH_FOLDER_FILES", 10000);
    const int folderKiB = envInt("QOR_BENCH_FOLDER_KB", 4);
    const QString base = qEnvironmentVariable("QOR_BENCH_DIR");
    // QTemporaryDir replaces XXXXXX with a unique name and removes the folder, with all test data,
    // on exit.
    QTemporaryDir tmp(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/qor-bench-files-XXXXXX")
                                     : base + QStringLiteral("/qor-bench-files-XXXXXX"));
    if (!tmp.isValid())
        qFatal("no temporary folder");
    const QString src = tmp.filePath(QStringLiteral("src"));
    const QString dst = tmp.filePath(QStringLiteral("dst"));
    QDir().mkpath(src);
    QDir().mkpath(dst);
    const QString big = src + QStringLiteral("/big.bin");
    const QString folder = src + QStringLiteral("/folder");
    makeBigFile(big, fileMiB);
    makeFolder(folder, folderFiles, folderKiB);
    flushDisk();

    QProcess server;
    // Run as a separate process, the server's memory and CPU stay out of this process's figures.
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), src});
    if (!server.waitForReadyRead(10000))
        qFatal("server did not start");
    // The first line of the child's output is its port.
    const quint16 port = quint16(server.readLine().trimmed().toUInt());

    const double mib = fileMiB;
    // Large file: socat file to file, with its default 8 KiB blocks and with
    // 1 MiB blocks (the protocol's chunk), then the protocol.
    {
        // socat's listener writes into out. The sender retries its connection every 10 ms, up to
        // 200 times, so it may start before the listener is ready. The copy must be exactly
        // fileMiB << 20 bytes: 2048 MiB is 2147483648 bytes.
        auto socatCopy = [&](const QString &blockOption) {
            const quint16 p = freePort();
            const QString out = dst + QStringLiteral("/big.socat");
            const double s =
                timedPipe(QStringLiteral("socat %1 -u TCP-LISTEN:%2,bind=127.0.0.1,reuseaddr OPEN:%3,creat,trunc")
                              .arg(blockOption)
                              .arg(p)
                              .arg(out),
                          QStringLiteral("socat %1 -u OPEN:%2 TCP:127.0.0.1:%3,retry=200,interval=0.01")
                              .arg(blockOption, big)
                              .arg(p));
            if (QFileInfo(out).size() != qint64(fileMiB) << 20)
                qFatal("socat copy incomplete");
            QFile::remove(out);
            flushDisk();
            return s;
        };
        const double s = socatCopy(QString());
        const double s1m = socatCopy(QStringLiteral("-b 1048576"));
        // CPU time is read for the server child and for this process around the download only, so
        // the socat runs are not counted.
        const double serverCpu0 = processCpu(server.processId());
        const double clientCpu0 = ownCpu();
        const Run r = download(port, big, dst + QStringLiteral("/big.qor"));
        const double serverCpu = processCpu(server.processId()) - serverCpu0;
        const double clientCpu = ownCpu() - clientCpu0;
        // Only code 1 with a full-size file counts as success.
        if (r.code != 1 || QFileInfo(dst + QStringLiteral("/big.qor")).size() != qint64(fileMiB) << 20)
            qFatal("protocol download failed (code %d)", r.code);
        QFile::remove(dst + QStringLiteral("/big.qor"));
        flushDisk();
        bench::printFigure(kPrefix, "big_file.socat", mib / s, "MiB/s");
        bench::printFigure(kPrefix, "big_file.socat_1m", mib / s1m, "MiB/s");
        bench::printFigure(kPrefix, "big_file", mib / r.seconds, "MiB/s");
        // A ratio above 1 means the protocol beat socat: socat 4 s against protocol 2 s gives 2.
        bench::printRatio(kPrefix, "big_file", s / r.seconds);
        bench::printRatio(kPrefix, "big_file_vs_socat_1m", s1m / r.seconds);
        bench::printFigure(kPrefix, "big_file.receiver_rss_growth", r.rssGrowthMiB, "MiB");
        // CPU per transfer is steadier than the rate on a shared machine.
        bench::printFigure(kPrefix, "big_file.sender_cpu", serverCpu, "s");
        bench::printFigure(kPrefix, "big_file.receiver_cpu", clientCpu, "s");
    }
    // Folder: tar | socat | tar, then the protocol.
    {
        const quint16 p = freePort();
        QDir().mkpath(dst + QStringLiteral("/folder.tar"));
        // The listener's tar extracts into folder.tar, made just before. The sender's tar archives
        // the folder's contents from inside it.
        const double s =
            timedPipe(QStringLiteral("socat -u TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr - | tar -C %2/folder.tar -xf -")
                          .arg(p)
                          .arg(dst),
                      QStringLiteral("tar -C %1 -cf - . | socat -u - TCP:127.0.0.1:%2,retry=200,interval=0.01")
                          .arg(folder)
                          .arg(p));
        // The census of the source is taken once and compared with both copies.
        const auto expected = census(folder);
        if (census(dst + QStringLiteral("/folder.tar")) != expected)
            qFatal("tar copy incomplete");
        QDir(dst + QStringLiteral("/folder.tar")).removeRecursively();
        flushDisk();
        // The target folder exists before the download starts.
        QDir().mkpath(dst + QStringLiteral("/folder.qor"));
        const Run r = download(port, folder + QStringLiteral("\\"), dst + QStringLiteral("/folder.qor/"));
        if (r.code != 1 || census(dst + QStringLiteral("/folder.qor")) != expected)
            qFatal("protocol folder download failed (code %d)", r.code);
        QDir(dst + QStringLiteral("/folder.qor")).removeRecursively();
        // Rates are files a second: 10000 files in 5 s give 2000.
        bench::printFigure(kPrefix, "folder.tar_socat", folderFiles / s, "files/s");
        bench::printFigure(kPrefix, "folder", folderFiles / r.seconds, "files/s");
        bench::printRatio(kPrefix, "folder", s / r.seconds);
    }
    // The server only stops when killed. Waiting reaps the child before exit.
    server.kill();
    server.waitForFinished();
    return 0;
}
