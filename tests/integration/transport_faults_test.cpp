// SPDX-License-Identifier: GPL-3.0-or-later
#include "netnamespaces.h"
#include "testsupport.h"
#include "transport/core/messagebody.h"
#include "transport/core/msgheader.h"
#include "transport/core/udpobject.h"

#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

// Two hosts with loss 10 %, duplication 5 % and reordering 25 % on every
// datagram they send.
constexpr int kLossPercent = 10;
constexpr int kDupPercent = 5;
constexpr int kReorderPercent = 25;
// Each held datagram is delayed by 4 ms, so datagrams sent just after it overtake it.
constexpr int kReorderDelayMs = 4;
// A's ids are 1000..1299 and B's are 5000..5099. They are disjoint, so idOfText maps each text to
// one id.
constexpr int kMessagesAtoB = 300;
constexpr int kChatsBtoA = 100;

// A zero-filled header of kMsgHeaderSize bytes with only type and sender key set. Type 0 serves as
// the engine's own header; per-message types are passed to Send.
QByteArray header(quint16 type, const QByteArray &key)
{
    QByteArray h(transport::kMsgHeaderSize, '\0');
    transport::msgheader::setType(h, type);
    transport::msgheader::setSenderKey(h, key);
    return h;
}

// The text of message id: long ones need several fragments.
QString textFor(qint32 id)
{
    // Ids not divisible by 5 give a short text, e.g. 1001 gives "message 1001". Multiples such as
    // 1005 give 6000 letters from a sequence seeded by the id, so the receiver can rebuild and
    // compare the exact text.
    if (id % 5 != 0)
        return QStringLiteral("message %1").arg(id);
    QString t;
    quint32 x = quint32(id);
    for (int i = 0; i < 6000; ++i) {
        x = x * 1664525u + 1013904223u;
        t += QChar(u'a' + (x >> 24) % 26);
    }
    return t;
}

qint32 idOfText(const QString &text)
{
    // Built on the first call from every id the test sends later. Unknown text gives -1. OnTimeout
    // reports only text, so this is how a timeout becomes an id.
    static QHash<QString, qint32> ids;
    if (ids.isEmpty()) {
        for (qint32 id = 1000; id < 1000 + kMessagesAtoB; ++id)
            ids.insert(textFor(id), id);
        for (qint32 id = 5000; id < 5000 + kChatsBtoA; ++id)
            ids.insert(textFor(id), id);
    }
    return ids.value(text, -1);
}

// Lists are filled by the engine's callbacks during the test and checked afterwards.
struct Peer {
    std::unique_ptr<TUdpObject> engine;
    QList<TUdpMessage> received;
    QList<qint32> timedOut;
    QList<qint32> acknowledged;
};

class NfqProcess {
public:
    // terminate sends SIGTERM, which nfq_reorder handles by accepting all held packets; kill
    // follows only if it has not ended within 3 s.
    ~NfqProcess()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.terminate();
            if (!m_p.waitForFinished(3000))
                m_p.kill();
            m_p.waitForFinished(3000);
        }
    }
    // Runs nfq_reorder on queue 0, the queue used by the iptables rule, inside the host's
    // namespace. Returns true only when its first output line starts with "ready" within 5 s.
    bool start(const NetNamespaces &ns, int host)
    {
        const QString program = testBinaryDir() + QStringLiteral("/nfq_reorder");
        m_p.start(QStringLiteral("ip"),
                  {QStringLiteral("netns"), QStringLiteral("exec"), ns.name(host), program, QStringLiteral("0"),
                   QString::number(kReorderPercent), QString::number(kReorderDelayMs)});
        return m_p.waitForReadyRead(5000) && m_p.readLine().startsWith("ready");
    }

private:
    QProcess m_p;
};

// Inside the host, nft drops 10 % of eth0's outgoing packets and duplicates 5 % of the rest. The
// rules are fed through stdin. iptables then sends outgoing UDP to queue 0, and --queue-bypass
// lets packets pass when no program has bound the queue.
bool installFaults(const NetNamespaces &ns, int host)
{
    const QByteArray rules = QStringLiteral("table netdev qorfaults {\n"
                                            "  chain egress {\n"
                                            "    type filter hook egress device \"eth0\" priority 0;\n"
                                            "    numgen random mod 100 < %1 drop\n"
                                            "    numgen random mod 100 < %2 dup to \"eth0\"\n"
                                            "  }\n"
                                            "}\n")
                                 .arg(kLossPercent)
                                 .arg(kDupPercent)
                                 .toUtf8();
    return ns.run(host, {QStringLiteral("nft"), QStringLiteral("-f"), QStringLiteral("-")}, rules) &&
           ns.run(host, {QStringLiteral("iptables-legacy"), QStringLiteral("-A"), QStringLiteral("OUTPUT"),
                         QStringLiteral("-p"), QStringLiteral("udp"), QStringLiteral("-j"), QStringLiteral("NFQUEUE"),
                         QStringLiteral("--queue-num"), QStringLiteral("0"), QStringLiteral("--queue-bypass")});
}

// Only construction and activation happen inside the namespace; the callbacks are attached
// afterwards, outside it.
void attach(Peer &p, const QByteArray &key, const NetNamespaces &ns, int host)
{
    ns.within(host, [&] {
        // Made inside the namespace: its thread and socket stay there.
        p.engine = std::make_unique<TUdpObject>(header(0, key));
        p.engine->SetBindAddress(QHostAddress(QHostAddress::AnyIPv4));
        p.engine->SetPort(TUdpObject::kDefaultPort);
        p.engine->SetActive(true);
    });
    ASSERT_TRUE(p.engine && p.engine->active());
    p.engine->OnReceive = [&p](const TUdpMessage &m) { p.received.append(m); };
    p.engine->OnTimeout = [&p](const QString &, const QString &text, const QByteArray &) {
        p.timedOut.append(idOfText(text));
    };
    QObject::connect(p.engine.get(), &TUdpObject::acknowledged,
                     [&p](const QString &, qint32 id) { p.acknowledged.append(id); });
}

TEST(TransportFaults, LossDuplicationAndReorderingBetweenHosts)
{
    NetNamespaces ns(2);
    if (!ns.unavailable().isEmpty())
        GTEST_SKIP() << "network namespaces unavailable: " << ns.unavailable().toStdString();
    if (!QFile::exists(testBinaryDir() + QStringLiteral("/nfq_reorder")))
        GTEST_SKIP() << "nfq_reorder not built (libnetfilter-queue-dev missing)";

    Peer a, b;
    // Distinct keys, so each peer's messages carry its own sender key.
    attach(a, "0000000000AA", ns, 1);
    attach(b, "0000000000BB", ns, 2);
    const QString ipA = NetNamespaces::address(1), ipB = NetNamespaces::address(2);

    // Clean network first: a broadcast reaches the other host once, a chat is
    // acknowledged.
    a.engine->Send(QStringLiteral("10.77.0.255"), {}, {}, {}, {}, {}, header(4, "0000000000AA"), 1);
    a.engine->Send(ipB, "0000000000BB", QStringLiteral("message 2"), {}, {}, {}, header(1, "0000000000AA"), 2);
    // Waits for both the broadcast and the chat at B and for A's acknowledgement of the chat.
    ASSERT_TRUE(waitUntil([&] { return b.received.size() == 2 && a.acknowledged.size() == 1; }, 5000));
    EXPECT_EQ(b.received[0].sourceIp, ipA);
    EXPECT_EQ(transport::msgheader::type(b.received[0].header), 4);
    // The condition is never true, so this always waits the full 200 ms; a duplicate delivery
    // would show as a third message.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(b.received.size(), 2);
    a.received.clear();
    b.received.clear();
    a.acknowledged.clear();

    // Faults start only after the clean phase, so its checks are not disturbed by them.
    ASSERT_TRUE(installFaults(ns, 1));
    ASSERT_TRUE(installFaults(ns, 2));
    NfqProcess reorderA, reorderB;
    ASSERT_TRUE(reorderA.start(ns, 1));
    ASSERT_TRUE(reorderB.start(ns, 2));

    // A sends chats (awaited), file offers (awaited, some of several
    // fragments) and unawaited messages; B chats back at the same time.
    QSet<qint32> awaitedByA, awaitedByB;
    for (int i = 0; i < kMessagesAtoB; ++i) {
        const qint32 id = 1000 + i;
        // i % 3 picks the type: 0 gives 1, 1 gives 2, 2 gives 15. So 100 of each, and awaitedByA
        // holds 200 ids.
        const quint16 type = i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 15;
        if (type != 15)
            awaitedByA.insert(id);
        a.engine->Send(ipB, "0000000000BB", textFor(id), {}, {}, {}, header(type, "0000000000AA"), id);
        // B sends one chat for each of A's first 100 messages, interleaved with them.
        if (i < kChatsBtoA) {
            const qint32 back = 5000 + i;
            awaitedByB.insert(back);
            b.engine->Send(ipA, "0000000000AA", textFor(back), {}, {}, {}, header(1, "0000000000BB"), back);
        }
        // Pauses 15 ms after i = 19, 39, …, 299, which makes 15 pauses.
        if (i % 20 == 19)
            waitUntil([] { return false; }, 15); // bursts, as people type
    }

    // This only compares counts; which ids were settled is checked in checkReports.
    auto settled = [](const Peer &p, const QSet<qint32> &awaited) {
        return p.acknowledged.size() + p.timedOut.size() >= awaited.size();
    };
    ASSERT_TRUE(waitUntil([&] { return settled(a, awaitedByA) && settled(b, awaitedByB); }, 20000))
        << a.acknowledged.size() << "+" << a.timedOut.size() << " of " << awaitedByA.size();
    // A full 500 ms wait, so late duplicates or reports are collected before checking.
    waitUntil([] { return false; }, 500); // anything late would show now

    // At most once, and intact.
    auto checkReceived = [](const Peer &to, const QString &fromIp, const char *who) {
        // A repeated id fails the test. Sender address and full text must match, so long messages
        // must also be reassembled intact.
        QSet<qint32> seen;
        for (const TUdpMessage &m : to.received) {
            EXPECT_FALSE(seen.contains(m.messageId)) << who << " got " << m.messageId << " twice";
            seen.insert(m.messageId);
            EXPECT_EQ(m.sourceIp, fromIp);
            EXPECT_EQ(m.text, textFor(m.messageId)) << who << " " << m.messageId;
        }
        return seen;
    };
    // Only B's set is kept, because A's acknowledgements are checked against it.
    const QSet<qint32> gotByB = checkReceived(b, ipA, "B");
    checkReceived(a, ipB, "A");

    // Every awaited message is either acknowledged or reported, once.
    auto checkReports = [](const Peer &p, const QSet<qint32> &awaited, const QSet<qint32> &receivedByPeer,
                           const char *who) {
        // Converting the lists to sets drops repeats, so a size mismatch means an id was recorded
        // twice.
        const QSet<qint32> acked(p.acknowledged.begin(), p.acknowledged.end());
        const QSet<qint32> reported(p.timedOut.begin(), p.timedOut.end());
        EXPECT_EQ(acked.size(), p.acknowledged.size()) << who << ": acknowledged twice";
        EXPECT_EQ(reported.size(), p.timedOut.size()) << who << ": reported twice";
        EXPECT_FALSE(acked.intersects(reported)) << who << ": acknowledged message reported";
        // Together the two sets must equal awaited exactly, so each awaited id was settled one
        // way.
        EXPECT_EQ(acked + reported, awaited) << who;
        if (!receivedByPeer.isEmpty()) {
            // QSet::contains(set) holds only if B received every id that A saw acknowledged.
            EXPECT_TRUE(receivedByPeer.contains(acked)) << who << ": acknowledged but never received";
        }
        return reported.size();
    };
    const int reportedA = checkReports(a, awaitedByA, gotByB, "A");
    // B's acknowledgements are not checked against A's receptions, since an empty set is passed.
    checkReports(b, awaitedByB, {}, "B");

    // The faults were really there, and nothing was left behind.
    EXPECT_GT(reportedA, 0);
    EXPECT_GT(b.engine->stats().duplicates + b.engine->stats().datagramsDropped, 0);
    for (Peer *p : {&a, &b}) {
        // No message may still wait for an acknowledgement; reassembly state is bounded by 300
        // entries and 8 MiB.
        EXPECT_EQ(p->engine->stats().awaitingAck, 0);
        EXPECT_LE(p->engine->stats().reassemblyEntries, kMessagesAtoB);
        EXPECT_LE(p->engine->stats().reassemblyBytes, 8 * 1024 * 1024);
    }
    std::cout << "A->B received " << gotByB.size() << "/" << kMessagesAtoB << ", A acknowledged "
              << a.acknowledged.size() << ", reported " << reportedA << ", B duplicates "
              << b.engine->stats().duplicates << std::endl;

    // Reset first because Peer members are destroyed in reverse order. Otherwise the lists the
    // callbacks append to would go before the engine.
    a.engine.reset();
    b.engine.reset();
}

} // namespace
