// SPDX-License-Identifier: GPL-3.0-or-later
// qor-peer ends on SIGINT: it announces going offline and quits, its main loop
// idle in between. Needs root for the hosts (as in CI); elsewhere skipped.
#include "testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "netnamespaces.h"
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// qor-peer on host `index`; its events as JSON objects.
struct Peer {
    explicit Peer(const QString &host)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QOR_HOME"), home.path());
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&proc, &QProcess::readyReadStandardOutput, [this] {
            buffer += proc.readAllStandardOutput();
            qsizetype nl;
            while ((nl = buffer.indexOf('\n')) >= 0) {
                events.push_back(QJsonDocument::fromJson(buffer.left(nl)).object());
                buffer.remove(0, nl + 1);
            }
        });
        // ip execs into qor-peer: the process id is qor-peer's.
        proc.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), host,
                                          QStringLiteral(QOR_PEER_BINARY), QStringLiteral("--no-input")});
    }
    ~Peer()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    QString seen(const char *event, const QString &mac = QString()) const
    {
        for (const QJsonObject &o : events)
            if (o.value(QStringLiteral("event")) == QLatin1String(event) &&
                (mac.isEmpty() || o.value(QStringLiteral("mac")).toString() == mac))
                return o.value(QStringLiteral("mac")).toString();
        return QString();
    }
    bool waitFor(const char *event, const QString &mac = QString())
    {
        return qor::test::waitUntil([&] { return !seen(event, mac).isEmpty(); }, 15000);
    }

    QTemporaryDir home;
    QProcess proc;
    QByteArray buffer;
    std::vector<QJsonObject> events;
};

// CPU time of a process's main thread, in ms.
qint64 mainThreadCpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command name: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
}

} // namespace

TEST(PeerSignal, SigintAnnouncesOfflineAndQuitsWithoutSpinning)
{
    const qor::test::NetNamespaces ns(2);
    if (!ns.unavailable().isEmpty())
        GTEST_SKIP() << ns.unavailable().toStdString();

    auto watcher = std::make_unique<Peer>(ns.name(1));
    auto peer = std::make_unique<Peer>(ns.name(2));
    ASSERT_TRUE(peer->waitFor("started"));
    const QString mac = peer->seen("started");
    ASSERT_TRUE(watcher->waitFor("online", mac));

    const qint64 pid = peer->proc.processId();
    const qint64 before = mainThreadCpuMs(pid);
    ASSERT_GE(before, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGINT), 0);
    // qor-peer waits 300 ms for its last datagram before quitting; an unread
    // signal byte would wake its loop all that time.
    QThread::msleep(200);
    const qint64 after = mainThreadCpuMs(pid);
    ASSERT_GE(after, 0) << "qor-peer ended before its 300 ms";
    EXPECT_LT(after - before, 60);

    EXPECT_TRUE(watcher->waitFor("offline", mac));
    ASSERT_TRUE(peer->proc.waitForFinished(5000));
    EXPECT_EQ(peer->proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer->proc.exitCode(), 0);
}
