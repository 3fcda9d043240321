// qor-rendezvous's server object on loopback, with test sockets as clients.
#include "testsupport.h"

#include "rendezvous/core/formcodec.h"
#include "rendezvous/core/rendezvoustexts.h"
#include "rendezvousserver.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::rendezvous;
using qor::test::waitUntil;

namespace {

struct Client {
    QUdpSocket socket;
    QList<QByteArray> got;
    quint16 serverPort = 0;

    explicit Client(quint16 server) : serverPort(server)
    {
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams())
                got << socket.receiveDatagram().data();
        });
        socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    }
    void send(const QByteArray &text)
    {
        socket.writeDatagram(text, QHostAddress(QStringLiteral("127.0.0.1")), serverPort);
    }
    void login(const QString &key, const QString &name)
    {
        TUserCard c;
        c.UserMac = key;
        c.UserName = name;
        c.UserIP = QStringLiteral("192.168.1.5");
        send(LoginText(c));
    }
    // Keys of the logins received, in order.
    QStringList loginsOf() const
    {
        QStringList keys;
        for (const QByteArray &d : got)
            if (d.startsWith("action=login"))
                keys << TFormMessage::parse(d)->text("Mac");
        return keys;
    }
    bool has(const QByteArray &text) const { return got.contains(text); }
};

class RendezvousServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRendezvousServer::Options o;
        o.bindAddress = QHostAddress(QStringLiteral("127.0.0.1"));
        o.port = 0;
        o.timeoutMs = 400;
        o.sweepMs = 50;
        o.maxUsers = 3;
        o.verbosity = 1;
        server = std::make_unique<TRendezvousServer>(o, &log);
        ASSERT_TRUE(server->start());
    }
    quint16 port() const { return server->port(); }

    QString logText;
    QTextStream log{&logText};
    std::unique_ptr<TRendezvousServer> server;
};

TEST_F(RendezvousServer, LoginIsAnsweredWithEveryoneAndRelayedToOthers)
{
    Client a(port()), b(port());
    a.login(QStringLiteral("AAAA"), QStringLiteral("甲"));
    ASSERT_TRUE(waitUntil([&] { return a.loginsOf() == QStringList{QStringLiteral("AAAA")}; }));
    // The own record carries the address the server saw.
    const auto own = TFormMessage::parse(a.got.first());
    EXPECT_EQ(own->text("UserP2PIP"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(own->number("UserP2PPort"), a.socket.localPort());
    EXPECT_EQ(own->text("Name"), QStringLiteral("甲"));
    EXPECT_EQ(own->text("IP"), QStringLiteral("192.168.1.5"));

    b.login(QStringLiteral("BBBB"), QStringLiteral("乙"));
    ASSERT_TRUE(waitUntil([&] { return b.loginsOf().size() == 2 && a.loginsOf().size() == 2; }));
    const QStringList seenByB = b.loginsOf();
    EXPECT_EQ(QSet<QString>(seenByB.begin(), seenByB.end()),
              (QSet<QString>{QStringLiteral("AAAA"), QStringLiteral("BBBB")}));
    EXPECT_EQ(a.loginsOf().last(), QStringLiteral("BBBB"));
    const auto relayed = TFormMessage::parse(a.got.last());
    EXPECT_EQ(relayed->number("UserP2PPort"), b.socket.localPort());
    EXPECT_EQ(server->userCount(), 2);
    EXPECT_TRUE(logText.contains(QStringLiteral("login BBBB")));
}

TEST_F(RendezvousServer, HeartbeatsKeepUsersAndSilenceDropsThem)
{
    Client a(port()), b(port());
    a.login(QStringLiteral("AAAA"), QStringLiteral("a"));
    b.login(QStringLiteral("BBBB"), QStringLiteral("b"));
    ASSERT_TRUE(waitUntil([&] { return a.loginsOf().size() == 2; }));
    // B beats, A falls silent: A is dropped and B told.
    for (int i = 0; i < 12 && !b.has("action=logout&Mac=AAAA"); ++i) {
        b.send(HeartbeatText(QStringLiteral("BBBB")));
        QTest::qWait(100);
    }
    EXPECT_TRUE(b.has("action=logout&Mac=AAAA"));
    EXPECT_TRUE(b.has("action=alive"));
    EXPECT_EQ(server->userCount(), 1);
    EXPECT_TRUE(logText.contains(QStringLiteral("timeout AAAA")));

    // A heartbeat of someone unknown, or from another address, asks for a login.
    a.send(HeartbeatText(QStringLiteral("BBBB")));
    EXPECT_TRUE(waitUntil([&] { return a.has("action=relogin"); }));
}

TEST_F(RendezvousServer, LogoutOnlyFromTheUsersOwnAddressAndHoleReportsAreLogged)
{
    Client a(port()), b(port()), c(port());
    a.login(QStringLiteral("AAAA"), QStringLiteral("a"));
    b.login(QStringLiteral("BBBB"), QStringLiteral("b"));
    ASSERT_TRUE(waitUntil([&] { return a.loginsOf().size() == 2; }));
    c.send(LogoutText(QStringLiteral("AAAA")));
    a.send(HoleReportText(QStringLiteral("BBBB"), QStringLiteral("10.78.2.1"), 40986));
    ASSERT_TRUE(waitUntil([&] { return logText.contains(QStringLiteral("hole BBBB reached AAAA")); }));
    EXPECT_EQ(server->userCount(), 2);
    a.send(LogoutText(QStringLiteral("AAAA")));
    ASSERT_TRUE(waitUntil([&] { return b.has("action=logout&Mac=AAAA"); }));
    EXPECT_EQ(server->userCount(), 1);
}

TEST_F(RendezvousServer, BoundedInput)
{
    Client a(port()), b(port()), c(port()), d(port());
    a.send(QByteArray(kMaxDatagramBytes + 1, 'x'));
    a.send("action=login&Mac=%zz");
    a.send("action=login&Name=nokey");
    a.login(QStringLiteral("AAAA"), QStringLiteral("a"));
    b.login(QStringLiteral("BBBB"), QStringLiteral("b"));
    c.login(QStringLiteral("CCCC"), QStringLiteral("c"));
    ASSERT_TRUE(waitUntil([&] { return server->userCount() == 3; }));
    d.login(QStringLiteral("DDDD"), QStringLiteral("d")); // over the cap
    ASSERT_TRUE(waitUntil([&] { return logText.contains(QStringLiteral("refused DDDD")); }));
    EXPECT_EQ(server->userCount(), 3);
    EXPECT_TRUE(d.got.isEmpty());
    EXPECT_GE(server->dropped(), 4u);
}

} // namespace
