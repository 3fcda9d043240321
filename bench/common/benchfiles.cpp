// SPDX-License-Identifier: GPL-3.0-or-later
#include "benchfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <sys/resource.h>
#include <unistd.h>

namespace qor::bench {

void flushDisk()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

quint16 freePort()
{
    // Port 0 lets the system pick a free port. probe closes it on return, so the port is only
    // reported, not held.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void makeBigFile(const QString &path, qint64 mib)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot create %s", qPrintable(path));
    // One 1 MiB block, filled once from a generator seeded with 7, so every run writes the same
    // bytes; only the first byte changes per block.
    QByteArray block(1 << 20, '\0');
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    for (qint64 i = 0; i < mib; ++i) {
        block[0] = char(i); // no two blocks alike
        f.write(block);
    }
}

void makeFolder(const QString &root, int files, int kib)
{
    QByteArray data(kib * 1024, 'q');
    const int perDir = 500;
    for (int i = 0; i < files; ++i) {
        // File i goes to folder d(i / 500): i = 1234 lands in d2 as f1234.dat. Each folder is made
        // when it receives its first file.
        const QString dir = root + QStringLiteral("/d%1").arg(i / perDir);
        if (i % perDir == 0)
            QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/f%1.dat").arg(i));
        f.open(QIODevice::WriteOnly);
        data[0] = char(i);
        f.write(data);
    }
}

std::pair<qint64, qint64> census(const QString &root)
{
    qint64 files = 0, bytes = 0;
    // Recurses into subfolders and counts hidden files too.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
        bytes += it.fileInfo().size();
    }
    return {files, bytes};
}

double timedPipe(const QString &receiver, const QString &sender)
{
    QProcess rx, tx;
    QElapsedTimer t;
    t.start();
    // The receiver is started, and waited for, before the sender; the clock stops when the
    // receiver exits, and the sender is reaped afterwards.
    rx.start(QStringLiteral("bash"), {QStringLiteral("-c"), receiver});
    rx.waitForStarted();
    tx.start(QStringLiteral("bash"), {QStringLiteral("-c"), sender});
    rx.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    tx.waitForFinished(-1);
    if (rx.exitCode() != 0 || tx.exitCode() != 0)
        qFatal("baseline failed: %s", rx.readAllStandardError().constData());
    return s;
}

double processCpu(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold spaces: utime and stime
    // are the 14th and 15th of the line.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return 0;
    return (f.at(11).toDouble() + f.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

namespace {

double usageCpu(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

} // namespace

double ownCpu()
{
    return usageCpu(RUSAGE_SELF);
}

double childrenCpu()
{
    return usageCpu(RUSAGE_CHILDREN);
}

} // namespace qor::bench
