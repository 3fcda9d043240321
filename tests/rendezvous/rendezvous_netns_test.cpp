// SPDX-License-Identifier: GPL-3.0-or-later
// Two LANs behind their own NAT routers meet through qor-rendezvous on a
// public network; every address exists only in the namespaces made here.
#include "peerprocess.h"
#include "testsupport.h"

#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Peer = qor::test::PeerProcess;
using qor::test::makeNetnsHosts;
using qor::test::peerEvent;
using qor::test::removeNetnsHosts;
using qor::test::waitUntil;

const QString kServerIp = QStringLiteral("10.78.0.10");
constexpr int kServerTimeoutS = 8; // above the clients' 5 s heartbeat

// qor-rendezvous inside the server namespace, its log lines kept.
class ServerProcess {
public:
    explicit ServerProcess(const QString &prefix)
    {
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_proc, &QProcess::readyRead, [this] { m_log += QString::fromUtf8(m_proc.readAll()); });
        m_proc.start(QStringLiteral("bash"),
                     {QStringLiteral(QOR_SOURCE_DIR "/scripts/netns.sh"), QStringLiteral("exec"), prefix,
                      QStringLiteral("srv"), QStringLiteral(QOR_RENDEZVOUS_BINARY), QStringLiteral("--bind"), kServerIp,
                      QStringLiteral("--timeout"), QString::number(kServerTimeoutS)});
    }
    ~ServerProcess() { kill(); }
    bool waitForLog(const QString &text, int timeoutMs = 15000)
    {
        return waitUntil([&] { return m_log.contains(text); }, timeoutMs);
    }
    void kill()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    const QString &log() const { return m_log; }

private:
    QProcess m_proc;
    QString m_log;
};

class RendezvousNetns : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Hosts 1 and 2 on LAN 1 (10.77.1.11, .12), host 3 on LAN 2 (10.77.2.11).
        s_prefix = makeNetnsHosts(QStringLiteral("nat"), {QStringLiteral("2"), QStringLiteral("1")});
    }
    static void TearDownTestSuite() { removeNetnsHosts(s_prefix); }
    void SetUp() override
    {
        if (s_prefix.isEmpty())
            GTEST_SKIP() << "network namespaces with NAT cannot be made here (needs root, iproute2 and nftables)";
        server = std::make_unique<ServerProcess>(s_prefix);
        ASSERT_TRUE(server->waitForLog(QStringLiteral("listening on"))) << server->log().toStdString();
    }
    std::unique_ptr<Peer> peer(int host, const QString &name, bool withServer)
    {
        QStringList options{QStringLiteral("--name"), name};
        if (withServer)
            options << QStringLiteral("--server") << kServerIp;
        return std::make_unique<Peer>(QStringLiteral(QOR_PEER_BINARY), s_prefix, host, options);
    }
    static std::function<bool(const QJsonObject &)> chatFrom(const QString &mac, const QString &text)
    {
        return peerEvent("chat", mac, "text", text);
    }
    static int count(const Peer &p, const std::function<bool(const QJsonObject &)> &pred)
    {
        int n = 0;
        for (const QJsonObject &o : p.events())
            n += pred(o);
        return n;
    }

    std::unique_ptr<ServerProcess> server;
    static QString s_prefix;
};
QString RendezvousNetns::s_prefix;

TEST_F(RendezvousNetns, TwoLansMeetAndChatThroughPunchedHoles)
{
    // The LAN-only colleague listens before the far user is relayed to the LAN.
    auto lanOnly = peer(2, QStringLiteral("丙"), false);
    const QString mc = lanOnly->mac();
    auto a = peer(1, QStringLiteral("甲"), true);
    auto b = peer(3, QStringLiteral("乙"), true);
    const QString ma = a->mac(), mb = b->mac();
    ASSERT_FALSE(ma.isEmpty() || mb.isEmpty() || mc.isEmpty());

    // Each sees the other as a remote user at the other router's address.
    ASSERT_TRUE(a->waitFor(peerEvent("remoteUser", mb, "publicIp", QStringLiteral("10.78.2.1"))));
    ASSERT_TRUE(b->waitFor(peerEvent("remoteUser", ma, "publicIp", QStringLiteral("10.78.1.1"))));
    EXPECT_TRUE(a->waitFor([](const QJsonObject &o) {
        return o.value(QStringLiteral("event")) == QLatin1String("publicAddress") &&
               o.value(QStringLiteral("ip")) == QLatin1String("10.78.1.1");
    }));
    // The LAN-only colleague learns of the far user through the relayed announcement.
    EXPECT_TRUE(lanOnly->waitFor(peerEvent("online", mb)));

    // A chat each way through the holes, once each.
    a->command(QStringLiteral("chat ") + mb + QStringLiteral(" 你好，二楼"));
    ASSERT_TRUE(b->waitFor(chatFrom(ma, QStringLiteral("你好，二楼"))));
    EXPECT_TRUE(b->waitFor(peerEvent("openChat", ma)));
    b->command(QStringLiteral("chat ") + ma + QStringLiteral(" 收到"));
    ASSERT_TRUE(a->waitFor(chatFrom(mb, QStringLiteral("收到"))));
    EXPECT_TRUE(server->waitForLog(QStringLiteral("hole ")));
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(count(*b, chatFrom(ma, QStringLiteral("你好，二楼"))), 1);
    EXPECT_EQ(count(*a, chatFrom(mb, QStringLiteral("收到"))), 1);
    // The chat came from the other router, not from the address the text names.
    EXPECT_EQ(b->find(chatFrom(ma, QStringLiteral("你好，二楼"))).value(QStringLiteral("ip")).toString(),
              QStringLiteral("10.78.1.1"));

    // A logout reaches the other side.
    ASSERT_TRUE(a->quit());
    EXPECT_TRUE(b->waitFor(peerEvent("offline", ma)));
    EXPECT_TRUE(server->waitForLog(QStringLiteral("logout ") + ma));
}

TEST_F(RendezvousNetns, AKilledPeerIsLoggedOutByTheServer)
{
    auto a = peer(1, QStringLiteral("甲"), true);
    auto b = peer(3, QStringLiteral("乙"), true);
    const QString ma = a->mac(), mb = b->mac();
    ASSERT_TRUE(a->waitFor(peerEvent("remoteUser", mb)));
    b.reset(); // killed: no logout of its own
    EXPECT_TRUE(server->waitForLog(QStringLiteral("timeout ") + mb, (kServerTimeoutS + 5) * 1000));
    EXPECT_TRUE(a->waitFor(peerEvent("remoteGone", mb), 5000));
    EXPECT_TRUE(a->waitFor(peerEvent("offline", mb), 1000));
}

TEST_F(RendezvousNetns, AVanishedServerDropsRemoteUsersAndLeavesLanChat)
{
    auto a = peer(1, QStringLiteral("甲"), true);
    auto lanMate = peer(2, QStringLiteral("丙"), false);
    auto b = peer(3, QStringLiteral("乙"), true);
    const QString ma = a->mac(), mb = b->mac(), mc = lanMate->mac();
    ASSERT_TRUE(a->waitFor(peerEvent("remoteUser", mb)));
    ASSERT_TRUE(a->waitFor(peerEvent("online", mc)));
    server->kill();
    // The client's time-out: 17 s of silence, noticed at a heartbeat.
    EXPECT_TRUE(a->waitFor(
        [](const QJsonObject &o) { return o.value(QStringLiteral("event")) == QLatin1String("serverLost"); }, 30000));
    EXPECT_TRUE(a->seen(peerEvent("offline", mb)));
    a->command(QStringLiteral("chat ") + mc + QStringLiteral(" 同楼"));
    EXPECT_TRUE(lanMate->waitFor(chatFrom(ma, QStringLiteral("同楼"))));
}

} // namespace
