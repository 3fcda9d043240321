// SPDX-License-Identifier: GPL-3.0-or-later
#include "netnamespaces.h"
#include "platform/networkidentity.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <unistd.h>

using qor::platform::AddressWatcher;
using qor::platform::NetworkIdentity;
using qor::platform::readNetworkIdentity;
using qor::test::waitUntil;

namespace {

// An empty network namespace of its own (loopback only), removed afterwards.
class Namespace {
public:
    // Creating a namespace needs root. Without it, or when `ip netns add` fails, m_unavailable
    // holds the reason and m_name stays empty, so the destructor deletes nothing. Each test checks
    // unavailable() and skips instead of failing.
    Namespace()
    {
        if (geteuid() != 0) {
            m_unavailable = QStringLiteral("not root");
            return;
        }
        // The name joins the process id and a random number below 2^30 in hex, so separate test
        // runs get separate namespaces. For example, pid 1234 with random 255 gives
        // "qorplat1234xff".
        const QString name =
            QStringLiteral("qorplat%1x%2").arg(::getpid()).arg(QRandomGenerator::global()->bounded(1 << 30), 0, 16);
        if (!ip({QStringLiteral("netns"), QStringLiteral("add"), name})) {
            m_unavailable = QStringLiteral("ip netns add failed");
            return;
        }
        m_name = name;
    }
    // This only deletes a namespace that this object actually added, because m_name is set only
    // after `ip netns add` succeeded.
    ~Namespace()
    {
        if (!m_name.isEmpty())
            ip({QStringLiteral("netns"), QStringLiteral("del"), m_name});
    }
    // Copying is deleted so that exactly one object runs `ip netns del` for a given name.
    Namespace(const Namespace &) = delete;
    Namespace &operator=(const Namespace &) = delete;

    QString unavailable() const { return m_unavailable; }

    // `ip ARGS` inside the namespace.
    bool run(const QString &args) const
    {
        // The arguments are split on single spaces and prefixed with "-n name", so the command
        // runs inside the namespace. An argument that itself contains a space cannot be passed
        // this way.
        return ip(QStringList{QStringLiteral("-n"), m_name} + args.split(QLatin1Char(' ')));
    }

    // fn with the calling thread inside the namespace.
    bool within(const std::function<void()> &fn) const { return qor::test::NetNamespaces::withinNamed(m_name, fn); }

    // This reads the identity with the thread inside the namespace. If entering the namespace
    // fails, the EXPECT records a failure and a default NetworkIdentity is returned.
    NetworkIdentity identity() const
    {
        NetworkIdentity id;
        EXPECT_TRUE(within([&] { id = readNetworkIdentity(); }));
        return id;
    }

private:
    // This runs ip synchronously, waiting up to 30 s. It reports success only when ip exited
    // normally with code 0.
    static bool ip(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("ip"), args);
        p.waitForFinished(30000);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString m_name;
    QString m_unavailable;
};

// A veth pair with fixed indexes and addresses, so which one is "first" is known.
bool addVethPair(const Namespace &ns)
{
    // The fixed indexes make e0 (10) come before e1 (11), and the fixed addresses let the expected
    // key be written out literally.
    return ns.run(QStringLiteral("link add e0 index 10 address 02:11:22:33:44:55 type veth "
                                 "peer name e1 index 11 address 02:66:77:88:99:aa"));
}

} // namespace

// tun0 is created before the veth pair. A tun device has no hardware address, so the key must come
// from e0. A second read must give the same key.
TEST(NetworkIdentity, TunnelBeforeTheCardLeavesTheCardsAddressAsKey)
{
    Namespace ns;
    if (!ns.unavailable().isEmpty())
        GTEST_SKIP() << ns.unavailable().toStdString();
    if (!ns.run(QStringLiteral("tuntap add tun0 mode tun")))
        GTEST_SKIP() << "no tun device";
    ASSERT_TRUE(addVethPair(ns));

    const NetworkIdentity first = ns.identity();
    // This is e0's address 02:11:22:33:44:55 with the colons removed.
    EXPECT_EQ(first.macKey.toStdString(), "021122334455");
    EXPECT_FALSE(first.generated);
    EXPECT_EQ(ns.identity().macKey.toStdString(), first.macKey.toStdString());
}

// Only loopback and tun0 exist, so there is no hardware address to use. The key is generated, 18
// characters long, and flagged as such. tun0 has no IP address, so localIp stays empty.
TEST(NetworkIdentity, WithoutAnyHardwareAddressTheKeyIsAGeneratedGuid)
{
    Namespace ns;
    if (!ns.unavailable().isEmpty())
        GTEST_SKIP() << ns.unavailable().toStdString();
    if (!ns.run(QStringLiteral("tuntap add tun0 mode tun")))
        GTEST_SKIP() << "no tun device";
    ASSERT_TRUE(ns.run(QStringLiteral("link set tun0 up")));

    const NetworkIdentity id = ns.identity();
    EXPECT_EQ(id.macKey.size(), 18);
    EXPECT_TRUE(id.generated);
    EXPECT_TRUE(id.localIp.isEmpty());
}

TEST(AddressWatcher, SignalsAddressesAndLinkStateOfItsNamespace)
{
    Namespace ns;
    if (!ns.unavailable().isEmpty())
        GTEST_SKIP() << ns.unavailable().toStdString();
    ASSERT_TRUE(addVethPair(ns));
    ASSERT_TRUE(ns.run(QStringLiteral("link set e0 up")));
    ASSERT_TRUE(ns.run(QStringLiteral("link set e1 up")));

    // The watcher is built with the thread inside the namespace, so it observes that namespace and
    // not the test's own.
    std::unique_ptr<AddressWatcher> watcher;
    ASSERT_TRUE(ns.within([&] { watcher = std::make_unique<AddressWatcher>(); }));
    ASSERT_TRUE(watcher->isWatching());
    int changes = 0;
    QObject::connect(watcher.get(), &AddressWatcher::addressesChanged, [&] { ++changes; });
    // Each call re-reads the identity, so it reflects the namespace as it is at that moment.
    const auto localIp = [&] { return ns.identity().localIp.toStdString(); };

    ASSERT_TRUE(ns.run(QStringLiteral("addr add 10.77.41.7/24 dev e0")));
    EXPECT_TRUE(waitUntil([&] { return changes >= 1; }));
    EXPECT_EQ(localIp(), "10.77.41.7");

    changes = 0;
    // Taking the link down empties localIp even though the address is still assigned to e0.
    ASSERT_TRUE(ns.run(QStringLiteral("link set e0 down")));
    EXPECT_TRUE(waitUntil([&] { return changes >= 1; }));
    EXPECT_EQ(localIp(), "");

    changes = 0;
    ASSERT_TRUE(ns.run(QStringLiteral("link set e0 up")));
    EXPECT_TRUE(waitUntil([&] { return changes >= 1; }));
    EXPECT_EQ(localIp(), "10.77.41.7");

    changes = 0;
    ASSERT_TRUE(ns.run(QStringLiteral("addr del 10.77.41.7/24 dev e0")));
    EXPECT_TRUE(waitUntil([&] { return changes >= 1; }));
    EXPECT_EQ(localIp(), "");
}

TEST(AddressWatcher, ABurstOfChangesGivesOneSignal)
{
    Namespace ns;
    if (!ns.unavailable().isEmpty())
        GTEST_SKIP() << ns.unavailable().toStdString();
    ASSERT_TRUE(addVethPair(ns));
    ASSERT_TRUE(ns.run(QStringLiteral("link set e0 up")));

    std::unique_ptr<AddressWatcher> watcher;
    ASSERT_TRUE(ns.within([&] { watcher = std::make_unique<AddressWatcher>(); }));
    int changes = 0;
    QObject::connect(watcher.get(), &AddressWatcher::addressesChanged, [&] { ++changes; });

    // Both changes are queued on the socket before the event loop runs again.
    ASSERT_TRUE(ns.run(QStringLiteral("addr add 10.77.42.1/24 dev e0")));
    ASSERT_TRUE(ns.run(QStringLiteral("addr add 10.77.43.1/24 dev e0")));
    EXPECT_TRUE(waitUntil([&] { return changes >= 1; }));
    // Several event-loop passes give a second signal, if one were pending, the chance to arrive
    // before the count is checked.
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
}
