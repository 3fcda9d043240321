// SPDX-License-Identifier: GPL-3.0-or-later
// One copy per data root: the real program started twice.
#include "shellui_fixture.h"

#include "app/singleinstance.h"
#include "common/datafolders.h"
#include "shell/ui/framebehaviour.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace qor;
using namespace qor::test;

namespace {

QProcessEnvironment programEnvironment(const QString &home, int host)
{
    // Builds the environment for a child run: its own data root and loopback addresses, the
    // offscreen platform, and qor.app info logging. That logging lets the test find the "painted"
    // and "shown " lines on stderr. The broadcast goes to host+1 and the MAC ends in the host
    // number.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOR_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qor.app.info=true"));
    env.insert(QStringLiteral("QOR_BIND"), loopbackAddress(host));
    env.insert(QStringLiteral("QOR_IP"), loopbackAddress(host));
    env.insert(QStringLiteral("QOR_BROADCAST"), loopbackAddress(host + 1));
    env.insert(QStringLiteral("QOR_MAC"), QStringLiteral("EEEE0000000%1").arg(host));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

} // namespace

TEST(SingleInstance, NameDependsOnTheDataRoot)
{
    QTemporaryDir a, b;
    // Server names compare equal for a path and the same path with "/." appended. Distinct roots
    // give distinct names, and every name starts with "Orvane".
    EXPECT_EQ(TSingleInstance::serverName(a.path()), TSingleInstance::serverName(a.path() + QStringLiteral("/.")));
    EXPECT_NE(TSingleInstance::serverName(a.path()), TSingleInstance::serverName(b.path()));
    EXPECT_TRUE(TSingleInstance::serverName(a.path()).startsWith(QStringLiteral("Orvane")));
}

TEST(SingleInstance, SecondStartShowsTheFirstWindowAndEnds)
{
    QTemporaryDir home;
    QProcess first;
    first.setProcessEnvironment(programEnvironment(home.path(), 6));
    first.start(QStringLiteral(QOR_APP_BINARY), {});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray firstLog;
    ASSERT_TRUE(waitUntil(
        [&] {
            // readAllStandardError drains the pipe, so each chunk is appended to firstLog before
            // it is searched.
            firstLog += first.readAllStandardError();
            return firstLog.contains("painted");
        },
        60000))
        << firstLog.toStdString();

    QProcess second;
    // The second copy shares the data root but uses host 7. It must exit normally within 30 s with
    // code 0 and without printing "painted".
    second.setProcessEnvironment(programEnvironment(home.path(), 7));
    QElapsedTimer t;
    t.start();
    second.start(QStringLiteral(QOR_APP_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardError().contains("painted")); // it made no window
    // The first copy then logs "shown " and "visible=true" and stays running.
    ASSERT_TRUE(waitUntil(
        [&] {
            firstLog += first.readAllStandardError();
            return firstLog.contains("shown ");
        },
        10000))
        << firstLog.toStdString();
    EXPECT_TRUE(firstLog.contains("visible=true"));
    EXPECT_EQ(first.state(), QProcess::Running);

    // Another data root is another copy.
    QTemporaryDir otherHome;
    QProcess other;
    other.setProcessEnvironment(programEnvironment(otherHome.path(), 8));
    other.start(QStringLiteral(QOR_APP_BINARY), {});
    QByteArray otherLog;
    EXPECT_TRUE(waitUntil(
        [&] {
            otherLog += other.readAllStandardError();
            return otherLog.contains("painted");
        },
        60000));
    // Only these two are still running. Each gets 10 s after terminate before it is killed.
    for (QProcess *p : {&first, &other}) {
        p->terminate();
        if (!p->waitForFinished(10000))
            p->kill();
    }
}

// Here this test process is the first copy. A TSingleInstance on dataRoot() relays showRequested
// to the window's nShowFrmClick.
class RunningCopy : public MainWindowFixture {};

// The window side: this process is the first copy, the real program the second.
TEST_F(RunningCopy, TheRunningWindowIsBroughtBack)
{
    createWindow();
    TSingleInstance instance(dataRoot());
    ASSERT_TRUE(instance.listen());
    QObject::connect(&instance, &TSingleInstance::showRequested, window.get(), &TfrmAO::nShowFrmClick);
    // The window is sent to the tray and moved off screen, so the checks below show that the
    // request both restored and moved it.
    window->hideToTray();
    window->move(-1000, 10);
    ASSERT_TRUE(window->isMinimized());

    QProcess second;
    second.setProcessEnvironment(programEnvironment(dataRoot(), 9));
    second.start(QStringLiteral(QOR_APP_BINARY), {});
    // waitForFinished would block this thread, but the listening instance and the window need its
    // event loop to serve the second copy.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardError().contains("painted"));
    EXPECT_FALSE(window->isMinimized());
    // After restoring, the window's x is the screen width minus its own width minus 50. For
    // example, a 1920 screen and a 300-wide window give 1570.
    EXPECT_EQ(window->x(), window->frame().screenRect().width() - window->width() - 50);
}
