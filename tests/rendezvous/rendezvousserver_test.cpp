// SPDX-License-Identifier: GPL-3.0-or-later
// qor-rendezvous's server object on loopback, with test sockets as clients.
#include "testsupport.h"

#include "rendezvous/core/formcodec.h"
#include "rendezvous/core/rendezvoustexts.h"
#include "rendezvousserver.h"
#include "sourcelimits.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::rendezvous;
using qor::test::waitUntil;

namespace {

const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));

TUserCard card(const QString &key, const QString &name)
{
    TUserCard c;
    c.UserMac = key;
    c.UserName = name;
    c.UserIP = QStringLiteral("192.168.1.5");
    return c;
}

// Records every datagram received into got, in arrival order, and totals the bytes sent, so tests
// can compare what came back with what went out.
struct Client {
    QUdpSocket socket;
    QList<QByteArray> got;
    quint16 serverPort = 0;
    qint64 sentBytes = 0;

    // Port 0 lets the system pick a free port. The handler drains every pending datagram because
    // one readyRead can cover several. got fills only while an event loop runs, as inside
    // waitUntil or QTest::qWait.
    explicit Client(quint16 server, const char *ip = "127.0.0.1") : serverPort(server)
    {
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams())
                got << socket.receiveDatagram().data();
        });
        socket.bind(QHostAddress(QString::fromLatin1(ip)), 0);
    }
    void send(const QByteArray &text)
    {
        // A running total; a test that compares it with receivedBytes resets it by hand before
        // each request.
        sentBytes += text.size();
        socket.writeDatagram(text, kLoopback, serverPort);
    }
    qint64 receivedBytes() const
    {
        // Sums all payloads in got, so it counts only what arrived since got was last cleared.
        qint64 n = 0;
        for (const QByteArray &d : got)
            n += d.size();
        return n;
    }
    // The server's cookie for this socket, asked for with a login.
    QByteArray cookie(const QByteArray &login)
    {
        // Cleared first so a cookie reply left over from an earlier exchange cannot be taken for
        // this one.
        got.clear();
        send(login);
        QByteArray c;
        // The scan rereads all of got on each poll, so the last cookie reply wins. If none
        // arrives, waitUntil's result is ignored and an empty array is returned.
        waitUntil([&] {
            // as_const keeps the range-for from detaching the shared list while got is non-const
            // here.
            for (const QByteArray &d : std::as_const(got))
                if (d.startsWith("action=cookie"))
                    c = TFormMessage::parse(d)->bytes("cookie");
            return !c.isEmpty();
        });
        return c;
    }
    // A login as the client makes it: the first one fetches the cookie, the second carries it.
    void login(const QString &key, const QString &name)
    {
        // The same card is sent twice: without a cookie it draws an action=cookie reply, and then
        // it is sent again carrying that cookie. Because got is cleared between the two,
        // afterwards got holds only traffic that follows the second login.
        const TUserCard c = card(key, name);
        const QByteArray cookieOfServer = cookie(LoginText(c));
        got.clear();
        send(LoginText(c, cookieOfServer));
    }
    // Keys of the logins received, in order.
    QStringList loginsOf() const
    {
        QStringList keys;
        // Any datagram starting "action=login" counts, so both the answer to one's own login and
        // logins relayed from others are listed, keyed by their Mac field.
        for (const QByteArray &d : got)
            if (d.startsWith("action=login"))
                keys << TFormMessage::parse(d)->text("Mac");
        return keys;
    }
    // Matches whole datagrams only, e.g. "action=logout&Mac=AAAA", not prefixes.
    bool has(const QByteArray &text) const { return got.contains(text); }
    // Position of the first datagram starting with prefix, or -1. Tests compare two such positions
    // to check arrival order.
    int indexOf(QByteArrayView prefix) const
    {
        for (int i = 0; i < got.size(); ++i)
            if (got[i].startsWith(prefix))
                return i;
        return -1;
    }
};

// SetUp starts a server with the defaults. A test needing other options calls start again, which
// replaces that server.
class RendezvousServer : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    // Defaults: loopback, port 0 read back through port(), a 10 s timeout, a sweep every 50 ms,
    // three users at most, verbosity 2. adjust runs last, so it can override any of them.
    void start(const std::function<void(TRendezvousServer::Options &)> &adjust = {})
    {
        TRendezvousServer::Options o;
        o.bindAddress = kLoopback;
        o.port = 0;
        o.timeoutMs = 10000;
        o.sweepMs = 50;
        o.maxUsers = 3;
        o.verbosity = 2;
        if (adjust)
            adjust(o);
        // The previous server is destroyed before its replacement is built, so only one exists at
        // a time; both write to the same log.
        server.reset();
        server = std::make_unique<TRendezvousServer>(o, &log);
        ASSERT_TRUE(server->start());
    }
    quint16 port() const { return server->port(); }

    // Declared before server, so server is destroyed first and never writes to a stream that is
    // gone.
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
    // UserP2PIP and UserP2PPort must be the source address the server saw, while IP keeps the
    // card's value unchanged.
    EXPECT_EQ(own->text("UserP2PIP"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(own->number("UserP2PPort"), a.socket.localPort());
    EXPECT_EQ(own->text("Name"), QStringLiteral("甲"));
    EXPECT_EQ(own->text("IP"), QStringLiteral("192.168.1.5"));
    EXPECT_FALSE(own->has("cookie"));

    b.login(QStringLiteral("BBBB"), QStringLiteral("乙"));
    // Two each: B receives A's record and its own, and A receives its own plus B's relayed login.
    ASSERT_TRUE(waitUntil([&] { return b.loginsOf().size() == 2 && a.loginsOf().size() == 2; }));
    const QStringList seenByB = b.loginsOf();
    // Compared as sets, since the order of B's list is not checked.
    EXPECT_EQ(QSet<QString>(seenByB.begin(), seenByB.end()),
              (QSet<QString>{QStringLiteral("AAAA"), QStringLiteral("BBBB")}));
    EXPECT_EQ(a.loginsOf().last(), QStringLiteral("BBBB"));
    const auto relayed = TFormMessage::parse(a.got.last());
    EXPECT_EQ(relayed->number("UserP2PPort"), b.socket.localPort());
    EXPECT_EQ(server->userCount(), 2);
    EXPECT_TRUE(logText.contains(QStringLiteral("login BBBB")));
}

// More users than one send batch and one turn of fan-out hold: nobody's record is lost
// at a batch's edge, and a burst of heartbeats read together is answered in full.
TEST_F(RendezvousServer, FanOutAcrossManyBatchesReachesEveryone)
{
    constexpr int kUsers = 150;
    // One place above the user count, so the newcomer still fits under the cap.
    start([](TRendezvousServer::Options &o) { o.maxUsers = kUsers + 1; });
    std::vector<std::unique_ptr<Client>> users;
    for (int i = 0; i < kUsers; ++i) {
        users.push_back(std::make_unique<Client>(port()));
        // Keys run from U0000 to U0149: the number is padded to four digits, base 10, with zeros.
        users.back()->login(QStringLiteral("U%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("u"));
        // User i has seen i+1 logins once every earlier record and its own have arrived.
        ASSERT_TRUE(waitUntil([&] { return users.back()->loginsOf().size() == i + 1; })) << i;
    }
    // Waits for relays still going out to earlier users, so none of them lands after the clear and
    // gets counted below.
    ASSERT_TRUE(waitUntil([&] { return !server->fanOutPending(); }));
    for (auto &u : users)
        u->got.clear();
    Client newcomer(port());
    newcomer.login(QStringLiteral("NEWC"), QStringLiteral("new"));
    ASSERT_TRUE(waitUntil([&] { return newcomer.loginsOf().size() == kUsers + 1; }));
    const QStringList seen = newcomer.loginsOf();
    // 151 distinct keys in a list that also holds 151 entries means nobody is missing or repeated.
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), kUsers + 1);
    ASSERT_TRUE(waitUntil([&] {
        // Each existing user receives exactly one relay, the newcomer's.
        return std::all_of(users.begin(), users.end(), [](const auto &u) { return u->loginsOf().size() == 1; });
    }));
    for (auto &u : users)
        u->got.clear();
    // All 150 heartbeats go out without waiting, so the server reads them as one burst.
    for (int i = 0; i < kUsers; ++i)
        users[size_t(i)]->send(HeartbeatText(QStringLiteral("U%1").arg(i, 4, 10, QLatin1Char('0'))));
    EXPECT_TRUE(waitUntil(
        [&] { return std::all_of(users.begin(), users.end(), [](const auto &u) { return u->has("action=alive"); }); }));
}

TEST_F(RendezvousServer, HeartbeatsKeepUsersAndSilenceDropsThem)
{
    // A short timeout, so silence drops a user within the loop below.
    start([](TRendezvousServer::Options &o) { o.timeoutMs = 400; });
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
    // C never logged in as AAAA, so this logout must be ignored; userCount stays 2 below.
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
    // One byte over the datagram limit.
    a.send(QByteArray(kMaxDatagramBytes + 1, 'x'));
    // "%zz" is not valid percent-encoding.
    a.send("action=login&Mac=%zz");
    a.login(QStringLiteral("AAAA"), QStringLiteral("a"));
    b.login(QStringLiteral("BBBB"), QStringLiteral("b"));
    c.login(QStringLiteral("CCCC"), QStringLiteral("c"));
    ASSERT_TRUE(waitUntil([&] { return server->userCount() == 3; }));
    // A fourth user against maxUsers of 3.
    d.login(QStringLiteral("DDDD"), QStringLiteral("d")); // over the cap
    ASSERT_TRUE(waitUntil([&] { return logText.contains(QStringLiteral("refused DDDD")); }));
    EXPECT_EQ(server->userCount(), 3);
    EXPECT_TRUE(d.loginsOf().isEmpty());
    // A login with a cookie but no usable key.
    d.send(LoginText(card(QStringLiteral("bad key!"), QStringLiteral("x")),
                     d.cookie(LoginText(card(QStringLiteral("X"), QStringLiteral("x"))))));
    // Four inputs here are rejected: the oversized datagram, the bad encoding, DDDD over the cap,
    // and the unusable key.
    EXPECT_TRUE(waitUntil([&] { return server->dropped() >= 4u; }));
}

// A login that fills every field with bytes written three characters each is
// kept, and relayed, at the card's field sizes, not as sent.
TEST_F(RendezvousServer, FatLoginsAreKeptAtCardSizesUnderABudget)
{
    // Room for one record at card sizes (under 1,000 bytes), not two, nor one as sent.
    start([](TRendezvousServer::Options &o) { o.maxRecordBytes = 1500; });
    // 250 characters per field; five such fields at six wire characters each come to 7,500,
    // matching the bound below.
    const QString fat(250, QChar(0x4e00)); // two GBK bytes each, six characters on the wire
    TUserCard c = card(QStringLiteral("AAAA"), fat);
    c.UserSign = c.UserGroup = c.UserMail = c.UserPCName = fat;
    Client a(port());
    const QByteArray login = LoginText(c);
    // Big enough to exceed the card's field sizes, yet small enough to fit one datagram with 40
    // bytes left for "&cookie=" and the cookie.
    ASSERT_GT(login.size(), 7000);
    ASSERT_LT(login.size(), kMaxDatagramBytes - 40);
    a.send(login);
    ASSERT_TRUE(waitUntil([&] { return a.indexOf("action=cookie") >= 0; }));
    const QByteArray cookieText = a.got[a.indexOf("action=cookie")];
    a.got.clear();
    // The cookie is appended by hand because this login was built without one.
    a.send(login + "&cookie=" + TFormMessage::parse(cookieText)->bytes("cookie"));
    ASSERT_TRUE(waitUntil([&] { return a.loginsOf().size() == 1; }));
    EXPECT_LT(a.got.first().size(), 1000);
    // The stored size equals the relayed record's, so the budget counts records as stored, not as
    // sent.
    EXPECT_EQ(server->recordBytes(), a.got.first().size());
    // The budget holds one such record, not two.
    Client b(port());
    TUserCard c2 = c;
    c2.UserMac = QStringLiteral("BBBB");
    const QByteArray cookieOfB = b.cookie(LoginText(c2));
    b.send(LoginText(c2, cookieOfB));
    ASSERT_TRUE(waitUntil([&] { return logText.contains(QStringLiteral("refused BBBB")); }));
    EXPECT_EQ(server->userCount(), 1);
}

// Every request from an address that never showed it receives there: whatever
// the server answers is no bigger than the request, and never a user's record.
TEST_F(RendezvousServer, AnAddressThatDidNotProveItselfGetsNoMoreThanItSent)
{
    Client a(port()), b(port()), victim(port(), "127.0.0.2");
    a.login(QStringLiteral("AAAA"), QStringLiteral("a"));
    b.login(QStringLiteral("BBBB"), QStringLiteral("b"));
    ASSERT_TRUE(waitUntil([&] { return a.loginsOf().size() == 2 && b.loginsOf().size() == 2; }));
    const QByteArray cookieOfA = a.cookie(LoginText(card(QStringLiteral("AAAA"), QStringLiteral("a"))));
    // The requests cover: a login without a cookie; a 2,700-byte name percent-encoded to 8,100
    // characters; a bare key; a made-up cookie; A's cookie, issued to A's address; heartbeat,
    // logout and hole for A's key; bare actions, including ones only the server sends; and junk.
    const QByteArray requests[] = {
        LoginText(card(QStringLiteral("VVVV"), QStringLiteral("v"))),
        "action=login&Name=" + QByteArray(2700, '\x80').toPercentEncoding().toLower() + "&Mac=VVVV",
        "action=login&Mac=VVVV",
        LoginText(card(QStringLiteral("VVVV"), QStringLiteral("v")), "0123456789abcdef"),
        LoginText(card(QStringLiteral("VVVV"), QStringLiteral("v")), cookieOfA), // another address's cookie
        HeartbeatText(QStringLiteral("AAAA")),
        "action=heartbeat",
        LogoutText(QStringLiteral("AAAA")),
        HoleReportText(QStringLiteral("AAAA"), QStringLiteral("10.1.1.1"), 1),
        "action=hole",
        "action=alive",
        "action=cookie",
        "x",
    };
    a.got.clear();
    for (const QByteArray &r : requests) {
        victim.got.clear();
        victim.sentBytes = 0;
        victim.send(r);
        // Gives any answer time to arrive before the byte count is compared.
        QTest::qWait(100);
        EXPECT_LE(victim.receivedBytes(), victim.sentBytes) << r.left(60).constData();
        EXPECT_TRUE(victim.loginsOf().isEmpty()) << r.left(60).constData();
    }
    EXPECT_EQ(server->userCount(), 2);
    // None of the victim's attempts was registered, because A was told of no login.
    EXPECT_TRUE(a.loginsOf().isEmpty());
}

// A key stays where it logged in from until its session ends; a login that
// would move it, or take over the address of a live key, is refused.
TEST_F(RendezvousServer, ALiveKeyStaysBoundToItsAddress)
{
    Client a(port()), b(port()), thief(port());
    a.login(QStringLiteral("AAAA"), QStringLiteral("a"));
    b.login(QStringLiteral("BBBB"), QStringLiteral("b"));
    ASSERT_TRUE(waitUntil([&] { return a.loginsOf().size() == 2 && b.loginsOf().size() == 2; }));
    struct Case {
        Client *from;
        QString key;
        QString refusal;
    };
    // %1 is filled with the sending client's port. The first case moves a live key to a new
    // address; the second takes over an address a live key holds.
    const Case cases[] = {
        {&thief, QStringLiteral("AAAA"), QStringLiteral("refused AAAA from 127.0.0.1:%1: logged in from")},
        {&a, QStringLiteral("XXXX"), QStringLiteral("refused XXXX from 127.0.0.1:%1: address held by AAAA")},
    };
    for (const Case &c : cases) {
        b.got.clear();
        c.from->login(c.key, QStringLiteral("thief"));
        EXPECT_TRUE(waitUntil([&] { return logText.contains(c.refusal.arg(c.from->socket.localPort())); }))
            << logText.toStdString();
        // Extra time, so any relay to B would have arrived before the check.
        QTest::qWait(100);
        EXPECT_TRUE(b.got.isEmpty()) << "nothing told about " << c.key.toStdString();
        EXPECT_EQ(server->userCount(), 2);
    }
    a.got.clear();
    // The refused login from A's address must not end A's own session.
    a.send(HeartbeatText(QStringLiteral("AAAA")));
    EXPECT_TRUE(waitUntil([&] { return a.has("action=alive"); }));
    // Once A's session ends the key is free again.
    a.send(LogoutText(QStringLiteral("AAAA")));
    ASSERT_TRUE(waitUntil([&] { return server->userCount() == 1; }));
    // The same key from the thief's address is accepted once it is free.
    thief.login(QStringLiteral("AAAA"), QStringLiteral("a2"));
    EXPECT_TRUE(waitUntil([&] { return b.loginsOf().contains(QStringLiteral("AAAA")); }));
}

// Both datagrams wait in the socket together: the heartbeat is answered
// before the login's news goes out to the others.
TEST_F(RendezvousServer, HeartbeatsAreAnsweredBeforeLoginFanOut)
{
    Client a(port()), b(port());
    a.login(QStringLiteral("AAAA"), QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return a.loginsOf().size() == 1; }));
    const TUserCard c = card(QStringLiteral("BBBB"), QStringLiteral("b"));
    const QByteArray cookieOfB = b.cookie(LoginText(c));
    a.got.clear();
    // Sent back to back, so both datagrams are already queued when the server reads.
    b.send(LoginText(c, cookieOfB));
    a.send(HeartbeatText(QStringLiteral("AAAA")));
    ASSERT_TRUE(waitUntil([&] { return a.has("action=alive") && a.loginsOf().size() == 1; }));
    // The alive answer must reach A before B's relayed login.
    EXPECT_LT(a.indexOf("action=alive"), a.indexOf("action=login"));
}

TEST_F(RendezvousServer, PeerTextIsLoggedEscapedOneEventALine)
{
    Client a(port()), b(port());
    // The name holds a newline, a carriage return and a backslash, plus text made to look like a
    // log event.
    a.login(QStringLiteral("AAAA"), QStringLiteral("a\nZ login EVIL\r\\"));
    b.login(QStringLiteral("BBBB"), QStringLiteral("b"));
    ASSERT_TRUE(waitUntil([&] { return server->userCount() == 2; }));
    // Encoded newlines, CR LF and U+2028 (%e2%80%a8), along with a forged stamp, are placed in the
    // peer-supplied fields.
    a.send("action=hole&Mac=BBBB%0a2030-01-01T00:00:00.000Z+forged&UserP2PIP=1.2.3.4%0d%0aX&UserP2PPort=1%e2%80%a8");
    // Expected to be logged as "heartbeat of unknown", carrying an encoded newline.
    a.send("action=heartbeat&mac=A%0aforged");
    ASSERT_TRUE(waitUntil([&] { return logText.contains(QStringLiteral("hole BBBB")); }));
    ASSERT_TRUE(waitUntil([&] { return logText.contains(QStringLiteral("heartbeat of unknown")); }));
    // Each non-empty line must start with a real stamp and a lowercase word. An unescaped newline
    // would start a line with neither, or with the forged 2030 stamp.
    const QStringList lines = logText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z [a-z]"));
    for (const QString &line : lines) {
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
        EXPECT_FALSE(line.contains(QChar(u'\r')) || line.contains(QChar(0x2028))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("2030-")));
    }
    // Quoted, with \n, \r and the backslash written as \x0a, \x0d and \x5c.
    EXPECT_TRUE(logText.contains(QStringLiteral("\"a\\x0aZ login EVIL\\x0d\\x5c\""))) << logText.toStdString();
    EXPECT_EQ(TRendezvousServer::escaped(QStringLiteral("x\ty\u0085\u2028")), QStringLiteral("x\\x09y\\x85\\u2028"));
}

TEST(RendezvousSourceLimits, BucketsPerAddressRefillAndStayBounded)
{
    TSourceLimits::Rates r;
    // At 10 datagrams and 1,000 bytes a second the burst is two seconds' worth: 20 datagrams or
    // 2,000 bytes.
    r.datagramsPerSecond = 10;
    r.bytesPerSecond = 1000;
    r.maxSources = 2;
    TSourceLimits l(r);
    // Two seconds' worth at once, then nothing until time refills it.
    int admitted = 0;
    for (int i = 0; i < 50; ++i)
        admitted += l.admit(1, 10, 0);
    EXPECT_EQ(admitted, 20);
    // At 10 a second, 50 does not refill a whole datagram but 100 does.
    EXPECT_FALSE(l.admit(1, 10, 50));
    EXPECT_TRUE(l.admit(1, 10, 100));
    // Another address has its own; bytes count as well as datagrams.
    EXPECT_TRUE(l.admit(2, 2000, 100));
    EXPECT_FALSE(l.admit(2, 1, 100));
    // A full table: every unknown address shares one bucket.
    admitted = 0;
    // The table already holds its two addresses, so addresses 3 to 99 all draw on one shared
    // bucket, which admits 20 in total.
    for (quint32 ip = 3; ip < 100; ++ip)
        admitted += l.admit(ip, 1, 100);
    EXPECT_EQ(admitted, 20);
    EXPECT_EQ(l.size(), 2);
    // Both entries were last used at 100, long before 10000, so both are forgotten.
    l.forgetIdle(10000);
    EXPECT_EQ(l.size(), 0);
}

TEST_F(RendezvousServer, OneSourceFloodingDoesNotSilenceOthers)
{
    // 20 a second gives a two-second burst of 40 datagrams per source.
    start([](TRendezvousServer::Options &o) { o.sourceRates.datagramsPerSecond = 20; });
    Client a(port(), "127.0.0.3"), flood(port(), "127.0.0.2");
    a.login(QStringLiteral("AAAA"), QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return a.loginsOf().size() == 1; }));
    // 400 heartbeats for an unknown key, each of which could draw a relogin.
    for (int i = 0; i < 400; ++i)
        flood.send(HeartbeatText(QStringLiteral("FFFF")));
    a.got.clear();
    a.send(HeartbeatText(QStringLiteral("AAAA")));
    EXPECT_TRUE(waitUntil([&] { return a.has("action=alive"); }));
    QTest::qWait(200);
    // The 60 allows the 40-datagram burst plus whatever refilled during the test.
    EXPECT_LE(flood.got.size(), 60); // its two seconds' worth, and what refilled meanwhile
    // Roughly 360 exceed the flood's allowance, so at least 300 must be counted as dropped.
    EXPECT_GE(server->dropped(), 300u);
}

// The program ends on SIGTERM within a second, status 0, also while flooded.
TEST(RendezvousProgram, EndsOnSigtermWhileFlooded)
{
    QProcess p;
    QString out;
    // Merged channels, so "listening on" is found whichever stream carries it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&p, &QProcess::readyRead, [&] { out += QString::fromUtf8(p.readAll()); });
    p.start(QStringLiteral(QOR_RENDEZVOUS_BINARY),
            {QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(waitUntil([&] { return out.contains(QStringLiteral("listening on")); }));
    // The port was picked by the system; the only way to learn it is from this log line.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("listening on [0-9.]+:(\\d+)")).match(out);
    ASSERT_TRUE(m.hasMatch());
    const quint16 serverPort = quint16(m.captured(1).toUInt());
    std::vector<std::unique_ptr<Client>> users;
    for (int i = 0; i < 100; ++i) {
        users.push_back(std::make_unique<Client>(serverPort));
        // Each login waits only for its cookie; the answers to the second step are not awaited.
        users.back()->login(QStringLiteral("U%1").arg(i), QStringLiteral("u"));
    }
    QUdpSocket flood;
    const QByteArray login = LoginText(card(QStringLiteral("FFFF"), QStringLiteral("f")));
    // 2,000 cookie-less logins keep the server busy when the signal arrives.
    for (int i = 0; i < 2000; ++i)
        flood.writeDatagram(login, kLoopback, serverPort);
    // On Unix, terminate sends SIGTERM.
    p.terminate();
    // A second, with room for a loaded machine running it under the sanitizers.
    ASSERT_TRUE(p.waitForFinished(3000)) << out.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

} // namespace
