// SPDX-License-Identifier: GPL-3.0-or-later
// Test binaries refuse to run where a real network is up, and the private
// namespace that scripts/isolate.sh makes lets them run.
#include "netnamespaces.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace qor::test;

namespace {

// code stays -1 when the process did not finish within 30 s or did not exit normally.
struct Outcome {
    int code = -1;
    QString output;
};

// Starts the command through `ip netns exec` in host 1. Any inherited QOR_TEST_ALLOW_NETWORK is
// removed, so only allow decides it; an empty allow leaves it unset.
Outcome runIn(const NetNamespaces &ns, const QStringList &command, const QString &allow = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QOR_TEST_ALLOW_NETWORK"));
    if (!allow.isEmpty())
        env.insert(QStringLiteral("QOR_TEST_ALLOW_NETWORK"), allow);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns.name(1)} + command);
    if (!p.waitForFinished(30000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
}

} // namespace

TEST(NetworkGuard, RefusesWhereANetworkIsUpAndRunsInAPrivateNamespace)
{
    NetNamespaces ns(1); // host 1: eth0 up with 10.77.0.1, as on a build machine
    if (!ns.unavailable().isEmpty())
        GTEST_SKIP() << ns.unavailable().toStdString();
    const QString probe = QStringLiteral(QOR_GUARD_PROBE);
    const QString isolate = QStringLiteral(QOR_SOURCE_DIR "/scripts/isolate.sh");

    // With eth0 up in host 1, the probe must stop with code 3 and name the guard and the
    // interface. No test may run first, so GuardProbe.Ran must be absent.
    const Outcome refused = runIn(ns, {probe});
    EXPECT_EQ(refused.code, 3) << refused.output.toStdString();
    EXPECT_TRUE(refused.output.contains(QStringLiteral("network guard"))) << refused.output.toStdString();
    EXPECT_TRUE(refused.output.contains(QStringLiteral("eth0"))) << refused.output.toStdString();
    EXPECT_FALSE(refused.output.contains(QStringLiteral("GuardProbe.Ran")));

    // Only "1" lifts the guard.
    EXPECT_EQ(runIn(ns, {probe}, QStringLiteral("yes")).code, 3);
    // With the variable set to exactly "1", the same binary runs its test and exits 0.
    const Outcome allowed = runIn(ns, {probe}, QStringLiteral("1"));
    EXPECT_EQ(allowed.code, 0) << allowed.output.toStdString();

    // No allow variable is set here: the private namespace made by isolate.sh alone must be enough
    // for the probe to run its test.
    const Outcome isolated = runIn(ns, {QStringLiteral("bash"), isolate, probe});
    EXPECT_EQ(isolated.code, 0) << isolated.output.toStdString();
    EXPECT_TRUE(isolated.output.contains(QStringLiteral("GuardProbe.Ran"))) << isolated.output.toStdString();
}
