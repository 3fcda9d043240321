// SPDX-License-Identifier: GPL-3.0-or-later
// The rendezvous client on loopback: the test plays the server (127.0.0.1)
// and a colleague behind another router (127.0.0.2).
#include "testsupport.h"

#include "common/gbk.h"
#include "common/messagetypes.h"
#include "peers/core/peerrecords.h"
#include "rendezvous/core/formcodec.h"
#include "rendezvous/core/rendezvous.h"
#include "rendezvous/core/rendezvoustexts.h"
#include "session/qorclient.h"
#include "store/dmoperate.h"
#include "transport/core/udpevents.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::rendezvous;
using qor::test::waitUntil;

namespace {

const QString kOwnKey = QStringLiteral("0A0B0C0D0E01");
const QString kPeerKey = QStringLiteral("0A0B0C0D0E02");
const QString kOwnPublic = QStringLiteral("10.99.1.1"); // only ever a text here: nothing is sent to it

struct LanSend {
    QString target;
    TMsgHeader header;
    QByteArray userCard;
};

// A UDP socket of the test that keeps what arrives.
struct Endpoint {
    QUdpSocket socket;
    QList<QNetworkDatagram> got;

    bool bind(const char *ip)
    {
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams())
                got << socket.receiveDatagram();
        });
        return socket.bind(QHostAddress(QString::fromLatin1(ip)), 0);
    }
    quint16 port() const { return socket.localPort(); }
    // Waits for a datagram starting with prefix; returns it (empty when none came).
    QByteArray waitFor(const QByteArray &prefix, int timeoutMs = 3000)
    {
        QByteArray found;
        waitUntil(
            [&] {
                for (const QNetworkDatagram &d : std::as_const(got))
                    if (d.data().startsWith(prefix)) {
                        found = d.data();
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    int count(const QByteArray &prefix) const
    {
        int n = 0;
        for (const QNetworkDatagram &d : got)
            n += d.data().startsWith(prefix);
        return n;
    }
};

TUserCard peerCard(const QString &key, const QString &name)
{
    TUserCard c;
    c.UserName = name;
    c.UserMac = key;
    c.UserIP = QStringLiteral("10.77.2.11");
    c.UserPCName = QStringLiteral("far-pc");
    c.UserHead = QStringLiteral("1.bmp");
    c.UserGroup = QStringLiteral("远程部");
    return c;
}

class RendezvousClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::test::openFreshStore(dm));
        client = std::make_unique<TQorClient>(dm);
        client->setIdentity(
            {QStringLiteral("mypc"), QStringLiteral("127.0.0.1"), kOwnKey, QStringLiteral("127.255.255.255")});
        client->sender().setSendFunction([this](const QString &target, const QString &, const QString &,
                                                const QByteArray &, const QByteArray &userCard, const QByteArray &,
                                                const QByteArray &header, qint32) {
            lan.append({target, decodeMsgHeader(header).value_or(TMsgHeader()), userCard});
        });
        client->loadRoster();
        ASSERT_TRUE(server.bind("127.0.0.1"));
        ASSERT_TRUE(peer.bind("127.0.0.2"));
        ASSERT_TRUE(stranger.bind("127.0.0.3"));
        TQorClient::Options o;
        o.bindAddress = QHostAddress(QStringLiteral("127.0.0.1"));
        o.rendezvousPort = 0;
        o.identity.localIp = QStringLiteral("127.0.0.1");
        o.rendezvous = TRendezvous::Config{QStringLiteral("127.0.0.1"), server.port()};
        client->setOptions(o);
        rdv().setTimings({100, 60000, 50});
        ASSERT_TRUE(client->startRendezvous());
    }
    void TearDown() override
    {
        if (client)
            client->stop(false);
        client.reset();
    }

    TRendezvous &rdv() { return client->rendezvous(); }
    void send(Endpoint &from, const QByteArray &text)
    {
        from.socket.writeDatagram(text, QHostAddress(QStringLiteral("127.0.0.1")), rdv().localPort());
    }
    // The server announces the own record (public address) and the colleague at the peer socket.
    void announcePeer()
    {
        send(server, RelayedLoginText(OwnRecordText(client->roster().ownCard()), kOwnPublic, 4444));
        send(server, RelayedLoginText(OwnRecordText(peerCard(kPeerKey, QStringLiteral("远方"))),
                                      QStringLiteral("127.0.0.2"), peer.port()));
        ASSERT_TRUE(waitUntil([&] {
            const TUserObject *u = client->roster().user(kPeerKey);
            return u && u->online;
        }));
        // The hole and the peer login it answers with are out before a test looks further.
        ASSERT_FALSE(peer.waitFor("action=login").isEmpty());
        ASSERT_FALSE(peer.waitFor("action=hole").isEmpty());
    }
    // A colleague's card as he broadcasts it on the LAN himself.
    void lanPresence(const TUserCard &card, quint16 type = mtOnline)
    {
        TUdpMessage m;
        m.kind = 201;
        m.sourceIp = card.UserIP;
        m.header = encodeMsgHeader(buildMsgHeader(type, card.UserName, card.UserMac));
        m.userCard = encodeUserCard(card);
        m.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
        m.groupCard = QByteArray(kGroupCardSize, '\0');
        client->router().Dispatch(m);
    }
    QByteArray msgFromPeer(const QString &text, const QString &fromIp = QStringLiteral("10.77.2.11"))
    {
        return MsgText(text, QStringLiteral("远方"), kPeerKey, fromIp, QStringLiteral("me"));
    }

    qor::test::TempDataRoot root;
    TDMOperate dm;
    std::unique_ptr<TQorClient> client;
    Endpoint server, peer, stranger;
    QList<LanSend> lan;
};

TEST_F(RendezvousClient, LogsInAndBeatsWithLowerCaseMac)
{
    const QByteArray login = server.waitFor("action=login");
    EXPECT_EQ(login, LoginText(client->roster().ownCard()));
    EXPECT_EQ(server.waitFor("action=heartbeat"), "action=heartbeat&mac=" + kOwnKey.toLatin1());
}

TEST_F(RendezvousClient, LogsInAgainWithTheServersCookieOnly)
{
    ASSERT_FALSE(server.waitFor("action=login").isEmpty());
    // Cookies from anyone but the server, or not shaped like one, are not echoed.
    struct Case {
        Endpoint *from;
        QByteArray text;
    };
    const Case ignored[] = {
        {&stranger, CookieText("0123456789abcdef")},
        {&peer, CookieText("0123456789abcdef")},
        {&server, "action=cookie&cookie=%26Mac%3dX"},
        {&server, CookieText(QByteArray(kMaxCookieBytes + 1, 'a'))},
        {&server, "action=cookie"},
    };
    for (const Case &c : ignored) {
        server.got.clear();
        send(*c.from, c.text);
        QTest::qWait(150);
        EXPECT_EQ(server.count("action=login"), 0) << c.text.constData();
    }
    server.got.clear();
    send(server, CookieText("0123456789abcdef"));
    EXPECT_EQ(server.waitFor("action=login"), LoginText(client->roster().ownCard(), "0123456789abcdef"));
    // And keeps it for the login a relogin asks for.
    server.got.clear();
    send(server, "action=relogin");
    EXPECT_EQ(server.waitFor("action=login"), LoginText(client->roster().ownCard(), "0123456789abcdef"));
}

TEST_F(RendezvousClient, ServerLoginBringsTheColleagueInAndOnTheLan)
{
    QSignalSpy announced(&rdv(), &TRendezvous::remoteUserAnnounced);
    announcePeer();
    EXPECT_EQ(rdv().publicIp(), kOwnPublic);
    EXPECT_EQ(rdv().publicPort(), 4444);
    const TUserObject *u = client->roster().user(kPeerKey);
    EXPECT_EQ(u->card.UserIP, QStringLiteral("10.77.2.11")); // the colleague's own address
    EXPECT_EQ(u->card.UserP2PIP, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(u->card.UserP2PPort, peer.port());
    EXPECT_EQ(u->card.UserGroup, QStringLiteral("远程部"));
    EXPECT_EQ(rdv().remoteUsers(), QStringList{kPeerKey});
    EXPECT_EQ(announced.count(), 1);

    // Announced on the LAN as type 3 under the colleague's own key, with his card.
    ASSERT_EQ(lan.size(), 1);
    EXPECT_EQ(lan[0].target, QStringLiteral("127.255.255.255"));
    EXPECT_EQ(lan[0].header.type, mtOnline);
    EXPECT_EQ(lan[0].header.senderKey, kPeerKey);
    EXPECT_EQ(decodeUserCard(lan[0].userCard)->UserP2PIP, QStringLiteral("127.0.0.2"));

    // Hole and peer login towards the colleague's public address.
    const QByteArray own = OwnRecordText(client->roster().ownCard());
    EXPECT_EQ(peer.waitFor("action=hole"), HoleText(own));
    EXPECT_EQ(peer.waitFor("action=login"), PeerLoginText(own, kOwnPublic, 4444));
    // The own record brings no hole, login or LAN announcement for oneself.
    EXPECT_EQ(server.count("action=hole"), 0);
}

TEST_F(RendezvousClient, MsgArrivesAsChatFromThatColleagueOnce)
{
    announcePeer();
    QSignalSpy chats(&client->chat(), &TChatService::chatReceived);
    QSignalSpy opens(&rdv(), &TRendezvous::openChatRequested);
    const QString content = QStringLiteral("你好 ") + QChar(0) + QStringLiteral("12") + QChar(0);
    // fromip names a host that must hear nothing: nothing answers to it.
    Endpoint named;
    ASSERT_TRUE(named.bind("127.0.0.9"));
    send(peer, msgFromPeer(content, QStringLiteral("127.0.0.9")));
    ASSERT_TRUE(waitUntil([&] { return chats.count() == 1; }));
    EXPECT_EQ(chats[0][0].toString(), kPeerKey);
    EXPECT_EQ(chats[0][1].toString(), QStringLiteral("远方"));
    EXPECT_EQ(chats[0][2].toString(), QStringLiteral("127.0.0.2")); // where it came from, not fromip
    EXPECT_EQ(chats[0][3].toString(), content);
    ASSERT_TRUE(waitUntil([&] { return opens.count() == 1; }));
    EXPECT_EQ(opens[0][0].toString(), kPeerKey);
    EXPECT_EQ(server.waitFor("action=hole&&Mac="), HoleReportText(kPeerKey, QStringLiteral("127.0.0.2"), peer.port()));
    QTest::qWait(200);
    EXPECT_EQ(chats.count(), 1);
    EXPECT_EQ(opens.count(), 1);
    EXPECT_TRUE(named.got.isEmpty());
}

TEST_F(RendezvousClient, ChatToAColleagueElsewhereGoesAsMsg)
{
    announcePeer();
    lan.clear();
    ASSERT_EQ(client->chat().SendText(kPeerKey, QStringLiteral("hello 你"), TFontBlock::defaultBlock()),
              TChatService::SendResult::Sent);
    const QByteArray msg = peer.waitFor("action=msg");
    ASSERT_FALSE(msg.isEmpty());
    const auto m = TFormMessage::parse(msg);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text("msg"), QStringLiteral("hello 你"));
    EXPECT_EQ(m->text("frommac"), kOwnKey);
    EXPECT_EQ(m->text("fromip"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(m->text("toname"), QStringLiteral("远方"));
    EXPECT_TRUE(lan.isEmpty()) << "not through the delivery engine";

    // What a card says of a public address counts for nothing: only the
    // address the server relayed does (a card can come from anyone on the LAN).
    TUserCard card = client->roster().user(kPeerKey)->card;
    card.UserP2PIP = QStringLiteral("10.99.1.7");
    EXPECT_TRUE(rdv().routesThroughServer(card));
    card.UserMac = QStringLiteral("0A0B0C0D0E0F"); // not relayed by the server
    EXPECT_FALSE(rdv().routesThroughServer(card));
    // A colleague on the own public network is reached through the engine.
    send(server, RelayedLoginText(OwnRecordText(client->roster().ownCard()), QStringLiteral("127.0.0.1"), 4444));
    ASSERT_TRUE(waitUntil([&] { return rdv().publicIp() == QLatin1String("127.0.0.1"); }));
    EXPECT_FALSE(rdv().routesThroughServer(client->roster().user(kPeerKey)->card));
}

TEST_F(RendezvousClient, TheServerCannotRedirectAColleagueOnTheLan)
{
    // The server's datagram is spoofed from elsewhere: it names the LAN
    // colleague's key with the stranger's address as his public one.
    const QString lanKey = QStringLiteral("0A0B0C0D0E05");
    TUserCard mate = peerCard(lanKey, QStringLiteral("同楼"));
    mate.UserIP = QStringLiteral("127.0.0.4");
    mate.UserGroup = QStringLiteral("本部");
    TUserCard impostor = peerCard(lanKey, QStringLiteral("冒名"));
    const QByteArray spoof = RelayedLoginText(OwnRecordText(impostor), QStringLiteral("127.0.0.3"), stranger.port());

    struct Case {
        const char *name;
        bool offlineFirst;   // the colleague left the LAN before the spoof
        bool ownPublicKnown; // the server told the own public address first
    };
    const Case cases[] = {
        {"online", false, false},
        {"online, own public address known", false, true},
        {"gone offline", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lanPresence(mate);
        ASSERT_TRUE(client->roster().user(lanKey)->online);
        if (c.ownPublicKnown) {
            send(server, RelayedLoginText(OwnRecordText(client->roster().ownCard()), kOwnPublic, 4444));
            ASSERT_TRUE(waitUntil([&] { return !rdv().publicIp().isEmpty(); }));
        }
        if (c.offlineFirst)
            lanPresence(mate, mtOffline);
        lan.clear();
        const quint64 dropped = rdv().dropped();
        send(server, spoof);
        ASSERT_TRUE(waitUntil([&] { return rdv().dropped() > dropped; }));

        const TUserObject *u = client->roster().user(lanKey);
        EXPECT_EQ(u->online, !c.offlineFirst);
        EXPECT_EQ(u->card.UserName, QStringLiteral("同楼"));
        EXPECT_EQ(u->card.UserIP, QStringLiteral("127.0.0.4"));
        EXPECT_EQ(u->card.UserGroup, QStringLiteral("本部"));
        EXPECT_TRUE(u->card.UserP2PIP.isEmpty());
        EXPECT_FALSE(rdv().remoteUsers().contains(lanKey));
        EXPECT_TRUE(lan.isEmpty()) << "not announced on the LAN";
        EXPECT_FALSE(rdv().routesThroughServer(u->card));

        // The chat goes to his LAN address through the engine, not as msg.
        lanPresence(mate);
        ASSERT_EQ(client->chat().SendText(lanKey, QStringLiteral("午饭？"), TFontBlock::defaultBlock()),
                  TChatService::SendResult::Sent);
        ASSERT_FALSE(lan.isEmpty());
        EXPECT_EQ(lan.last().target, QStringLiteral("127.0.0.4"));
        EXPECT_EQ(lan.last().header.type, mtChat);
        // A hole from the named address afterwards moves nothing either.
        send(stranger, HoleText("&Name=x&Mac=" + lanKey.toLatin1()));
        ASSERT_TRUE(waitUntil([&] { return rdv().dropped() > dropped + 1; }));
        EXPECT_TRUE(client->roster().user(lanKey)->card.UserP2PIP.isEmpty());
        QTest::qWait(50);
        EXPECT_TRUE(stranger.got.isEmpty()) << "nothing sent to the address the datagram named";
    }
}

TEST_F(RendezvousClient, AColleagueRelayedFirstIsReachedOnTheLanOnceHeIsThere)
{
    announcePeer();
    TUserCard here = peerCard(kPeerKey, QStringLiteral("远方"));
    here.UserIP = QStringLiteral("127.0.0.4");
    lanPresence(here);
    const TUserObject *u = client->roster().user(kPeerKey);
    EXPECT_TRUE(u->onLan);
    EXPECT_FALSE(rdv().routesThroughServer(u->card));

    // His old public address no longer steers him, and the server cannot take him back.
    peer.got.clear();
    const quint64 dropped = rdv().dropped();
    send(peer, HoleText("&Name=x&Mac=" + kPeerKey.toLatin1()));
    ASSERT_TRUE(waitUntil([&] { return rdv().dropped() > dropped; }));
    EXPECT_FALSE(rdv().remoteUsers().contains(kPeerKey));
    send(server, RelayedLoginText(OwnRecordText(peerCard(kPeerKey, QStringLiteral("远方"))),
                                  QStringLiteral("127.0.0.2"), peer.port()));
    ASSERT_TRUE(waitUntil([&] { return rdv().dropped() > dropped + 1; }));
    EXPECT_EQ(client->roster().user(kPeerKey)->card.UserIP, QStringLiteral("127.0.0.4"));
    lan.clear();
    ASSERT_EQ(client->chat().SendText(kPeerKey, QStringLiteral("楼下见"), TFontBlock::defaultBlock()),
              TChatService::SendResult::Sent);
    ASSERT_FALSE(lan.isEmpty());
    EXPECT_EQ(lan.last().target, QStringLiteral("127.0.0.4"));
    QTest::qWait(50);
    EXPECT_EQ(peer.count("action=msg"), 0);
}

TEST_F(RendezvousClient, FatAnnouncementsStayWithinBounds)
{
    constexpr int kCap = 120;
    client->roster().setUserCap(kCap);
    // Only the first turn of LAN announcements goes out during the test.
    rdv().setTimings({60000, 600000, 50, 600000});
    // Every field as long as a datagram lets it be.
    auto fat = [this](int i) {
        TUserCard c = peerCard(QStringLiteral("FA%1").arg(i, 10, 10, QLatin1Char('0')), QString(900, QLatin1Char('N')));
        c.UserSign = QString(900, QLatin1Char('s'));
        c.UserMail = QString(900, QLatin1Char('m'));
        c.UserPCName = QString(900, QLatin1Char('p'));
        c.UserGroup = QString(900, QLatin1Char('g'));
        c.UserIP = QString(900, QLatin1Char('1'));
        return RelayedLoginText(OwnRecordText(c), QStringLiteral("127.0.0.2"), peer.port());
    };
    ASSERT_GT(fat(0).size(), 4000);
    ASSERT_LE(fat(0).size(), kMaxDatagramBytes);
    // Paced so the socket's buffer never overflows: each batch is taken in before the next.
    auto taken = [&] { return quint64(rdv().remoteUsers().size()) + rdv().dropped(); };
    const quint64 before = taken();
    for (int sent = 0; sent < 2 * kCap;) {
        for (int k = 0; k < 10; ++k, ++sent)
            send(server, fat(sent));
        ASSERT_TRUE(waitUntil([&] { return taken() - before == quint64(sent); })) << sent;
    }

    EXPECT_EQ(rdv().remoteUsers().size(), kCap);
    // A few short texts per user: the key, the public address, its queue place.
    EXPECT_LE(rdv().heldBytes(), qint64(kCap) * 256);
    qint64 cardChars = 0;
    for (const QString &mac : rdv().remoteUsers()) {
        const TUserCard &c = client->roster().user(mac)->card;
        for (const QString *f : {&c.UserName, &c.UserSign, &c.UserMail, &c.UserPCName, &c.UserGroup, &c.UserIP})
            cardChars += f->size();
    }
    EXPECT_LE(cardChars, qint64(kCap) * kUserCardSize) << "fields cut to the card's record";
    // The LAN hears of them a turn at a time; the rest wait, each once.
    const int announced = int(lan.size());
    EXPECT_GE(announced, 1);
    EXPECT_LE(announced, TRendezvous::kLanAnnouncementsPerTurn);
    EXPECT_EQ(rdv().pendingLanAnnouncements(), kCap - announced);
    for (int i = 0; i < 10; ++i)
        send(server, fat(kCap - 1 - i)); // announced again while waiting
    const quint64 dropped = rdv().dropped();
    send(server, fat(2 * kCap)); // over the cap: marks the end of the batch
    ASSERT_TRUE(waitUntil([&] { return rdv().dropped() > dropped; }));
    EXPECT_EQ(lan.size(), announced);
    EXPECT_EQ(rdv().pendingLanAnnouncements(), kCap - announced);

    // Kept only as long as the server keeps them.
    const QStringList keys = rdv().remoteUsers();
    for (int i = 0; i < keys.size(); ++i) {
        send(server, LogoutText(keys[i]));
        if (i % 10 == 9) {
            ASSERT_TRUE(waitUntil([&] { return rdv().remoteUsers().size() == keys.size() - i - 1; }));
        }
    }
    EXPECT_EQ(rdv().heldBytes(), 0);
    EXPECT_EQ(rdv().pendingLanAnnouncements(), 0);
}

TEST_F(RendezvousClient, HostileDatagramsChangeNothing)
{
    announcePeer();
    peer.got.clear();
    server.got.clear();
    const quint64 dropped = rdv().dropped();
    QSignalSpy chats(&client->chat(), &TChatService::chatReceived);
    const int users = int(client->roster().users().size());

    // A login for an unknown key from someone who is not the server.
    send(stranger, RelayedLoginText(OwnRecordText(peerCard(QStringLiteral("EE0000000001"), QStringLiteral("x"))),
                                    QStringLiteral("127.0.0.3"), 1));
    // Bad form encoding from the server, and 1,500 bytes of noise.
    send(server, "action=login&Mac=ABCDEF&Name=%zz&UserP2PIP=127.0.0.3&UserP2PPort=1");
    send(server, QByteArray(1500, 'x'));
    // A msg, a hole and a logout naming the colleague from elsewhere.
    send(stranger, msgFromPeer(QStringLiteral("spoofed"), QStringLiteral("127.0.0.2")));
    send(stranger, HoleText("&Name=x&Mac=" + kPeerKey.toLatin1()));
    send(stranger, LogoutText(kPeerKey));
    ASSERT_TRUE(waitUntil([&] { return rdv().dropped() >= dropped + 6; }));
    QTest::qWait(100);

    EXPECT_EQ(int(client->roster().users().size()), users);
    EXPECT_FALSE(client->roster().user(QStringLiteral("EE0000000001")));
    const TUserObject *u = client->roster().user(kPeerKey);
    EXPECT_TRUE(u->online);
    EXPECT_EQ(u->card.UserP2PIP, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(u->card.UserP2PPort, peer.port());
    EXPECT_EQ(chats.count(), 0);
    EXPECT_TRUE(stranger.got.isEmpty()) << "nothing answered";
    EXPECT_EQ(server.count("action=hole"), 0);
    EXPECT_TRUE(peer.got.isEmpty());
}

TEST_F(RendezvousClient, ReceivingSurvivesLongDatagramsAndPortUnreachable)
{
    // Announce a colleague at a port nobody listens on: the hole sent there
    // comes back as an ICMP port-unreachable.
    quint16 closed = 0;
    {
        QUdpSocket s;
        ASSERT_TRUE(s.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        closed = s.localPort();
    }
    send(server, RelayedLoginText(OwnRecordText(peerCard(QStringLiteral("0A0B0C0D0E03"), QStringLiteral("gone"))),
                                  QStringLiteral("127.0.0.2"), closed));
    send(server, QByteArray(kMaxDatagramBytes + 500, 'y'));
    QTest::qWait(100);
    send(server, RelayedLoginText(OwnRecordText(peerCard(QStringLiteral("0A0B0C0D0E04"), QStringLiteral("next"))),
                                  QStringLiteral("127.0.0.2"), peer.port()));
    EXPECT_TRUE(waitUntil([&] { return client->roster().user(QStringLiteral("0A0B0C0D0E04")) != nullptr; }));
    // And the next send to the closed port and after it, too.
    send(server, RelayedLoginText(OwnRecordText(peerCard(QStringLiteral("0A0B0C0D0E03"), QStringLiteral("gone"))),
                                  QStringLiteral("127.0.0.2"), closed));
    QTest::qWait(100);
    send(peer, msgFromPeer(QStringLiteral("still here")).replace(kPeerKey.toLatin1(), "0A0B0C0D0E04"));
    QSignalSpy chats(&client->chat(), &TChatService::chatReceived);
    EXPECT_TRUE(waitUntil([&] { return chats.count() == 1; }));
}

TEST_F(RendezvousClient, LogoutsAndStop)
{
    announcePeer();
    QSignalSpy left(&rdv(), &TRendezvous::remoteUserLeft);
    // The colleague's own logout notice, from his public address.
    send(peer, LogoutText(kPeerKey));
    ASSERT_TRUE(waitUntil([&] { return left.count() == 1; }));
    EXPECT_FALSE(client->roster().user(kPeerKey)->online);

    // Announced again, then the server's logout.
    send(server, RelayedLoginText(OwnRecordText(peerCard(kPeerKey, QStringLiteral("远方"))),
                                  QStringLiteral("127.0.0.2"), peer.port()));
    ASSERT_TRUE(waitUntil([&] { return client->roster().user(kPeerKey)->online; }));
    send(server, LogoutText(kPeerKey));
    ASSERT_TRUE(waitUntil([&] { return left.count() == 2; }));

    // Stop: logout to the server and a notice to every remote colleague.
    send(server, RelayedLoginText(OwnRecordText(peerCard(kPeerKey, QStringLiteral("远方"))),
                                  QStringLiteral("127.0.0.2"), peer.port()));
    ASSERT_TRUE(waitUntil([&] { return client->roster().user(kPeerKey)->online; }));
    rdv().StopRendezvous();
    EXPECT_FALSE(rdv().active());
    EXPECT_EQ(server.waitFor("action=logout"), "action=logout&Mac=" + kOwnKey.toLatin1());
    EXPECT_EQ(peer.waitFor("action=logout"), "action=logout&Mac=" + kOwnKey.toLatin1());
}

TEST_F(RendezvousClient, SilentServerDropsItsUsersAndReloginIsAnswered)
{
    rdv().setTimings({50, 300, 50});
    announcePeer();
    QSignalSpy lost(&rdv(), &TRendezvous::serverLost);
    ASSERT_TRUE(waitUntil([&] { return lost.count() == 1; }, 3000));
    EXPECT_FALSE(client->roster().user(kPeerKey)->online);
    EXPECT_TRUE(rdv().remoteUsers().isEmpty());
    EXPECT_TRUE(rdv().publicIp().isEmpty());

    server.got.clear();
    send(server, "action=relogin");
    EXPECT_EQ(server.waitFor("action=login"), LoginText(client->roster().ownCard()));
}

TEST_F(RendezvousClient, ManualRefreshLogsInAgain)
{
    ASSERT_FALSE(server.waitFor("action=login").isEmpty());
    server.got.clear();
    TPresence::Timings t;
    t.refreshGuardMs = 0;
    client->presence().setTimings(t);
    client->startAnnouncing();
    ASSERT_TRUE(client->presence().Refresh());
    EXPECT_EQ(server.waitFor("action=login"), LoginText(client->roster().ownCard()));
}

TEST(RendezvousConfig, ReadFromTheIniFile)
{
    qor::test::TempDataRoot root;
    EXPECT_TRUE(TRendezvous::ReadConfig().serverIp.isEmpty()) << "no server unless one is named";
    EXPECT_EQ(TRendezvous::ReadConfig().serverPort, 20988);
    {
        QFile ini(root.file(QStringLiteral("Qor.INI")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Config]\r\nServerIP=10.78.0.10\r\nServerPort=3000\r\n");
    }
    EXPECT_EQ(TRendezvous::ReadConfig().serverIp, QStringLiteral("10.78.0.10"));
    EXPECT_EQ(TRendezvous::ReadConfig().serverPort, 3000);
}

} // namespace
