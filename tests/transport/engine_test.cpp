// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/gbk.h"
#include "common/tdatetime.h"
#include "testsupport.h"
#include "transport/core/datagramheader.h"
#include "transport/core/messagebody.h"
#include "transport/core/msgheader.h"
#include "transport/core/udpobject.h"
#include "transporttestutil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::transport;
using namespace qor::test;

namespace {

// Three loopback addresses let two engines and a raw socket each bind their own address while
// sharing one port.
const QHostAddress kA("127.0.0.2"), kB("127.0.0.3"), kRaw("127.0.0.4");
// Sender keys written into message headers; the tests tell the parties apart by them.
const QByteArray kKeyA = "0000000000AA", kKeyB = "0000000000BB", kKeyRaw = "0000000000CC";

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port must be free on all three addresses. 0 means none was found, and the test
        // stops.
        port = LoopbackPort::pick({kA, kB, kRaw});
        ASSERT_NE(port, 0);
    }

    std::unique_ptr<TUdpObject> makeEngine(const QHostAddress &at, const QByteArray &key)
    {
        // The marker 'E' given to the template header shows up at byte 7 of the engine's
        // acknowledgements, which is how a later test knows they are built from the template.
        auto e = std::make_unique<TUdpObject>(makeHeader(0, key, 'E'));
        e->SetBindAddress(at);
        e->SetPort(port);
        EXPECT_TRUE(e->SetActive(true));
        // Handlers record per engine, keyed by the raw pointer captured before the unique_ptr is
        // returned. Each checks that it runs on the application's main thread.
        e->OnReceive = [this, raw = e.get()](const TUdpMessage &m) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            received[raw].append(m);
        };
        e->OnTimeout = [this, raw = e.get()](const QString &peer, const QString &text, const QByteArray &h) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            timeouts[raw].append({peer, text, h});
        };
        return e;
    }

    // Sends records from the raw peer as one message.
    void rawSend(RawPeer &raw, const TMessageRecords &r, qint32 id, const QList<int> &order = {})
    {
        // Every datagram goes to kB. order lists 1-based fragment numbers, so {3, 1, 2} reorders
        // the fragments and {1, 3} drops the middle one.
        const auto parts = encodeMessage(r, id);
        if (order.isEmpty()) {
            for (const auto &d : parts)
                raw.send(d, kB, port);
        } else {
            for (int i : order)
                raw.send(parts[i - 1], kB, port);
        }
    }

    static TMessageRecords records(quint16 type, const QByteArray &key, const QByteArray &text)
    {
        TMessageRecords r;
        r.header = makeHeader(type, key);
        r.text = text;
        return r;
    }

    quint16 port = 0;
    // Messages and timeouts each engine handed to its owner, in hand-over order.
    QHash<TUdpObject *, QList<TUdpMessage>> received;
    QHash<TUdpObject *, QList<TUdpTimeout>> timeouts;
};

TEST_F(Engine, ChatIsAcknowledgedAndHandedToTheOwnersThread)
{
    auto a = makeEngine(kA, kKeyA);
    auto b = makeEngine(kB, kKeyB);
    QSignalSpy acked(a.get(), &TUdpObject::acknowledged);
    const QString text = QStringLiteral("你好, Qor");
    const QByteArray font = makeBlock(kFontBlockSize, 'f');
    // Header type 1 is a chat, which is awaited; 4711 is the message id and 201 the datagram kind.
    a->Send(kB.toString(), kKeyB, text, {}, {}, font, makeHeader(1, kKeyA), 4711, 1, 0, 201, port);

    // On failure, the counters of both engines show where the exchange stopped.
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == 1 && acked.size() == 1; }))
        << a->stats().datagramsSent << " " << b->stats().datagramsReceived << " " << b->stats().messagesDelivered << " "
        << b->stats().acknowledgementsSent << " " << a->stats().datagramsReceived << " " << acked.size();
    const TUdpMessage &m = received[b.get()][0];
    EXPECT_EQ(m.kind, 201);
    EXPECT_EQ(m.sourceIp, kA.toString());
    EXPECT_EQ(m.sourcePort, port);
    EXPECT_EQ(m.messageId, 4711);
    EXPECT_EQ(m.text, text);
    EXPECT_EQ(msgheader::senderKey(m.header), kKeyA);
    EXPECT_EQ(m.fontBlock.mid(4), font.mid(4));
    // Card blocks not given arrive zero-filled at their fixed sizes.
    EXPECT_EQ(m.userCard, QByteArray(kUserCardSize, '\0'));
    EXPECT_EQ(m.groupCard, QByteArray(kGroupCardSize, '\0'));
    // acknowledged carries the peer's key and the acknowledged message id.
    EXPECT_EQ(acked[0][0].toString(), QString::fromLatin1(kKeyB));
    EXPECT_EQ(acked[0][1].toInt(), 4711);
    // The entry awaiting an acknowledgement is removed once the acknowledgement comes.
    EXPECT_TRUE(waitUntil([&] { return a->stats().awaitingAck == 0; }));
    EXPECT_TRUE(received[a.get()].isEmpty()) << "acknowledgements are not handed on";
}

TEST_F(Engine, ManyChatsInFlightAreAllAcknowledged)
{
    // Bursts make the engine drain datagrams whose read notification is
    // still pending; the socket must keep listening afterwards.
    auto a = makeEngine(kA, kKeyA);
    auto b = makeEngine(kB, kKeyB);
    QSignalSpy acked(a.get(), &TUdpObject::acknowledged);
    // At most 256 chats are unacknowledged at once, 3000 in all.
    const int total = 3000, window = 256;
    int sent = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Sends until the window is full, then returns so waitUntil can run the event loop and
            // collect acknowledgements before the next check.
            while (sent < total && sent - acked.size() < window) {
                a->Send(kB.toString(), kKeyB, "ping", {}, {}, {}, makeHeader(1, kKeyA), ++sent, 1, 0, 201, port);
            }
            return acked.size() == total;
        },
        60000))
        << acked.size() << " of " << total;
    // An acknowledged message may still be on its way to b's owner.
    EXPECT_TRUE(waitUntil([&] { return received[b.get()].size() == total; })) << received[b.get()].size();
    // No chat timed out along the way.
    EXPECT_TRUE(timeouts[a.get()].isEmpty());
}

TEST_F(Engine, KeepsListeningAfterABurstLongerThanOneReadPass)
{
    // More datagrams than one pass takes: the engine reads in batches,
    // yields, goes on later, and must still hear the next datagram.
    RawPeer raw(kRaw, port);
    ASSERT_TRUE(raw.ok());
    auto b = makeEngine(kB, kKeyB);
    const int burst = 1200;
    for (int id = 1; id <= burst; ++id)
        rawSend(raw, records(15, kKeyRaw, "burst"), id);
    qint64 seen = -1;
    // Waits until datagramsReceived is the same on two checks 100 ms apart, that is, until the
    // engine has stopped reading.
    ASSERT_TRUE(waitUntil(
        [&] {
            const qint64 now = b->stats().datagramsReceived;
            const bool settled = now == seen;
            seen = now;
            if (!settled)
                QThread::msleep(100);
            return settled && now > 0;
        },
        20000));
    // Then waits until everything the engine finished has been handed to the owner.
    EXPECT_TRUE(waitUntil([&] { return received[b.get()].size() == b->stats().messagesDelivered; }));
    const qsizetype before = received[b.get()].size();
    // Only a lower bound on the burst is checked.
    EXPECT_GT(before, 512) << "a burst beyond one pass was read";

    // The next datagram after the burst must still be read and delivered.
    rawSend(raw, records(15, kKeyRaw, "after"), burst + 1);
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == before + 1; }));
    EXPECT_EQ(received[b.get()].back().text, QStringLiteral("after"));
    // Ids delivered rise strictly, so messages arrive in the order sent.
    for (qsizetype i = 1; i < received[b.get()].size(); ++i)
        ASSERT_LT(received[b.get()][i - 1].messageId, received[b.get()][i].messageId) << "in arrival order";
}

TEST_F(Engine, AcknowledgementsOfABatchAllGoOutBeforeTheHandOver)
{
    RawPeer raw(kRaw, port);
    ASSERT_TRUE(raw.ok());
    auto b = makeEngine(kB, kKeyB);
    const int count = 40;
    QList<bool> ackSeen;
    b->OnReceive = [&](const TUdpMessage &m) {
        received[b.get()].append(m);
        // hasPending() on the raw peer, called inside the handler, shows the acknowledgement was
        // already sent when the message was handed over.
        ackSeen.append(raw.hasPending());
    };
    for (int id = 1; id <= count; ++id)
        rawSend(raw, records(1, kKeyRaw, "chat"), id);
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == count; }));
    EXPECT_FALSE(ackSeen.contains(false));
    QSet<QByteArray> acked;
    QSet<qint32> ackIds;
    // Drains acknowledgements until none comes for 500 ms.
    while (const auto d = raw.receive(500)) {
        const auto dg = acceptDatagram(*d);
        ASSERT_TRUE(dg);
        const auto body = parseBody(dg->payload);
        ASSERT_TRUE(body);
        // Type 20 is an acknowledgement. Its text names the message it acknowledges, so 40
        // distinct texts cover all 40 messages.
        EXPECT_EQ(body->type(), 20);
        acked.insert(body->text);
        ackIds.insert(dg->header.MessageId);
        // The send time sits at kSendTimeOffset as a little-endian double in TDateTime days; 5.0 /
        // 86400 is five seconds in days.
        const double sent = qFromLittleEndian<double>(body->header.constData() + msgheader::kSendTimeOffset);
        EXPECT_NEAR(sent, TDateTime::now().value, 5.0 / 86400) << "local send time";
    }
    EXPECT_EQ(acked.size(), count);
    EXPECT_EQ(ackIds.size(), count) << "acknowledgement ids never repeat";
    EXPECT_EQ(b->stats().acknowledgementsSent, count);
}

TEST_F(Engine, AcknowledgementGoesOutBeforeTheHandOver)
{
    RawPeer raw(kRaw, port);
    ASSERT_TRUE(raw.ok());
    auto b = makeEngine(kB, kKeyB);
    bool ackSeenInHandler = false;
    b->OnReceive = [&](const TUdpMessage &m) {
        received[b.get()].append(m);
        ackSeenInHandler = raw.hasPending();
    };
    rawSend(raw, records(1, kKeyRaw, "hello"), 77);
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == 1; }));
    EXPECT_TRUE(ackSeenInHandler);

    const auto ack = raw.receive();
    ASSERT_TRUE(ack);
    const auto dg = acceptDatagram(*ack);
    ASSERT_TRUE(dg);
    // The acknowledgement goes out uncompressed, untransformed and in one fragment of kind 201.
    EXPECT_EQ(dg->header.Compressed, 0);
    EXPECT_EQ(dg->header.Transform, 0);
    EXPECT_EQ(dg->header.Kind, 201);
    EXPECT_EQ(dg->header.FragmentCount, 1);
    // Acknowledgement ids are at or above 1,000,000,000.
    EXPECT_GE(dg->header.MessageId, 1'000'000'000);
    const auto body = parseBody(dg->payload);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->type(), 20);
    // Its text is the acknowledged id in decimal.
    EXPECT_EQ(body->text, "77");
    // It is sent under b's own key.
    EXPECT_EQ(msgheader::senderKey(body->header), kKeyB);
    EXPECT_EQ(body->header[7], 'E') << "built from the template";

    // An acknowledgement sent to the engine is never handed on, and other
    // types are not acknowledged.
    rawSend(raw, records(20, kKeyRaw, "5"), 1'100'000'000);
    rawSend(raw, records(4, kKeyRaw, {}), 78);
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == 2; }));
    EXPECT_EQ(msgheader::type(received[b.get()][1].header), 4);
    EXPECT_FALSE(raw.receive(200));
}

TEST_F(Engine, DuplicateWindowOfFiveItems)
{
    RawPeer raw(kRaw, port);
    auto b = makeEngine(kB, kKeyB);
    const TMessageRecords r = records(15, kKeyRaw, "x");
    // The ids go 1, 1, 2 to 6, 1, 6: nine datagrams in all.
    rawSend(raw, r, 1);
    rawSend(raw, r, 1); // the same message again (e.g. via a second broadcast address)
    for (int id = 2; id <= 6; ++id)
        rawSend(raw, r, id);
    rawSend(raw, r, 1); // six different ones later: the window forgot it
    rawSend(raw, r, 6);
    ASSERT_TRUE(waitUntil([&] { return b->stats().datagramsReceived == 9; }));
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == 7; }));
    QList<qint32> ids;
    for (const auto &m : received[b.get()])
        ids << m.messageId;
    // Only the last five distinct ids are remembered. After 2 to 6 the window is {2, 3, 4, 5, 6},
    // so 1 is new again; then it is {3, 4, 5, 6, 1}, and the final 6 is a duplicate. That gives
    // seven deliveries and two duplicates.
    EXPECT_EQ(ids, (QList<qint32>{1, 2, 3, 4, 5, 6, 1}));
    EXPECT_EQ(b->stats().duplicates, 2);
}

TEST_F(Engine, FragmentsOutOfOrderAndALostMiddleFragment)
{
    RawPeer raw(kRaw, port);
    auto b = makeEngine(kB, kKeyB);
    const QByteArray text = noiseText(5000);
    TMessageRecords r = records(2, kKeyRaw, text);
    // 5000 bytes of noiseText encode to three fragments.
    ASSERT_EQ(encodeMessage(r, 10).size(), 3);
    // Sent 3, 1, 2, the fragments still reassemble into the text.
    rawSend(raw, r, 10, {3, 1, 2});
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == 1; }));
    EXPECT_EQ(received[b.get()][0].text.toLatin1(), text);

    // Message 11 loses its middle fragment. Three plus two datagrams make five, one entry waits
    // for the missing fragment, and nothing more is delivered.
    rawSend(raw, r, 11, {1, 3});
    ASSERT_TRUE(waitUntil([&] { return b->stats().datagramsReceived == 5; }));
    EXPECT_EQ(b->stats().reassemblyEntries, 1);
    EXPECT_EQ(received[b.get()].size(), 1);
}

TEST_F(Engine, ChatToASilentAddressTimesOutOnceAfterEightSeconds)
{
    auto a = makeEngine(kA, kKeyA);
    QElapsedTimer t;
    t.start();
    a->Send("127.0.0.9", kKeyB, "anyone?", {}, {}, {}, makeHeader(1, kKeyA), 1, 1, 0, 201, port);
    a->Send("127.0.0.9", kKeyB, "", {}, {}, {}, makeHeader(4, kKeyA), 2, 1, 0, 201, port); // never awaited
    ASSERT_TRUE(waitUntil([&] { return !timeouts[a.get()].isEmpty(); }, 12000));
    const qint64 elapsed = t.elapsed();
    // The timeout comes no sooner than eight seconds and before ten.
    EXPECT_GE(elapsed, 8000);
    EXPECT_LT(elapsed, 10000);
    // Another half second shows no second report.
    waitUntil([] { return false; }, 500);
    ASSERT_EQ(timeouts[a.get()].size(), 1);
    EXPECT_EQ(timeouts[a.get()][0].peerKey, QString::fromLatin1(kKeyB));
    EXPECT_EQ(timeouts[a.get()][0].text, "anyone?");
    // The report carries the peer key, the text and the original header.
    EXPECT_EQ(msgheader::type(timeouts[a.get()][0].header), 1);
}

TEST_F(Engine, LateAcknowledgementIsIgnored)
{
    // clock.advance moves time as the engine measures it; 8001 ms passes the eight-second limit.
    FakeClock clock;
    RawPeer raw(kRaw, port);
    auto a = makeEngine(kA, kKeyA);
    QSignalSpy acked(a.get(), &TUdpObject::acknowledged);
    // Builds a type 20 acknowledgement from the raw peer, whose text is the acknowledged id and
    // whose own id is ackId.
    auto ackFromRaw = [&](qint32 id, qint32 ackId) {
        for (const auto &d : encodeMessage(records(20, kKeyRaw, QByteArray::number(id)), ackId, false, 0))
            raw.send(d, kA, port);
    };

    // Header type 2 is awaited like a chat.
    a->Send(kRaw.toString(), kKeyRaw, "late", {}, {}, {}, makeHeader(2, kKeyA), 100, 1, 0, 201, port);
    // The raw peer takes the datagram off its socket, so later receives see only newer ones.
    ASSERT_TRUE(raw.receive());
    clock.advance(8'001);
    ASSERT_TRUE(waitUntil([&] { return timeouts[a.get()].size() == 1; }));
    // This acknowledgement comes after the timeout: it is read, but raises no acknowledged signal.
    ackFromRaw(100, 1'000'000'001);
    ASSERT_TRUE(waitUntil([&] { return a->stats().datagramsReceived == 1; }));

    a->Send(kRaw.toString(), kKeyRaw, "in time", {}, {}, {}, makeHeader(1, kKeyA), 101, 1, 0, 201, port);
    ASSERT_TRUE(raw.receive());
    // 7000 ms is within the limit, so this acknowledgement counts.
    clock.advance(7'000);
    ackFromRaw(101, 1'000'000'002);
    ASSERT_TRUE(waitUntil([&] { return acked.size() == 1; }));
    // Passing the old deadline afterwards raises no timeout for message 101.
    clock.advance(2'000);
    waitUntil([] { return false; }, 600);
    EXPECT_EQ(acked.size(), 1);
    EXPECT_EQ(acked[0][1].toInt(), 101);
    EXPECT_EQ(timeouts[a.get()].size(), 1);
    EXPECT_EQ(a->stats().awaitingAck, 0);
}

TEST_F(Engine, IncompleteMessageExpiresSixtySecondsAfterItsLastFragment)
{
    FakeClock clock;
    RawPeer raw(kRaw, port);
    auto b = makeEngine(kB, kKeyB);
    const QByteArray text = noiseText(5000);
    // Fragments 1 and 3 of message 5 leave one incomplete entry.
    rawSend(raw, records(2, kKeyRaw, text), 5, {1, 3});
    ASSERT_TRUE(waitUntil([&] { return b->stats().datagramsReceived == 2 && b->stats().reassemblyEntries == 1; }));
    // At exactly 60000 ms after the last fragment, the entry is still kept.
    clock.advance(60'000);
    waitUntil([] { return false; }, 600);
    EXPECT_EQ(b->stats().reassemblyEntries, 1);
    // One millisecond more removes it.
    clock.advance(1);
    EXPECT_TRUE(waitUntil([&] { return b->stats().reassemblyEntries == 0; }, 2000));
    // The middle fragment now starts a new entry that never completes.
    rawSend(raw, records(2, kKeyRaw, text), 5, {2});
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(received[b.get()].isEmpty());
}

TEST_F(Engine, DestroyingWithAHandOverPendingNeitherBlocksNorDelivers)
{
    RawPeer raw(kRaw, port);
    // The second round builds a new engine on the same address and port after the first one is
    // destroyed.
    for (int round = 0; round < 2; ++round) {
        auto b = makeEngine(kB, kKeyB);
        int calls = 0;
        b->OnReceive = [&](const TUdpMessage &) { ++calls; };
        for (int id = 1; id <= 1500; ++id)
            rawSend(raw, records(15, kKeyRaw, "x"), id);
        // Without an event loop here the engine fills its batches and stops
        // reading.
        QThread::msleep(300);
        // msleep blocks this thread, so no hand-over to the owner runs.
        EXPECT_EQ(calls, 0);
        QElapsedTimer t;
        t.start();
        // Destroying the engine with its hand-over still pending returns promptly.
        b.reset();
        EXPECT_LT(t.elapsed(), 2000);
        // Turning the event loop afterwards delivers nothing from the destroyed engine.
        waitUntil([] { return false; }, 200);
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(Engine, HandlerMayDestroyTheEndpoint)
{
    RawPeer raw(kRaw, port);
    auto b = makeEngine(kB, kKeyB);
    int calls = 0;
    b->OnReceive = [&](const TUdpMessage &) {
        ++calls;
        // Destroying the engine from its own handler stops further hand-overs, though 50 messages
        // were sent.
        b.reset();
    };
    for (int id = 1; id <= 50; ++id)
        rawSend(raw, records(15, kKeyRaw, "x"), id);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(b);
}

TEST_F(Engine, NestedEventLoopInAHandlerKeepsMessagesOneAtATime)
{
    RawPeer raw(kRaw, port);
    auto b = makeEngine(kB, kKeyB);
    int depth = 0, maxDepth = 0;
    QList<qint32> ids;
    b->OnReceive = [&](const TUdpMessage &m) {
        maxDepth = qMax(maxDepth, ++depth);
        ids << m.messageId;
        waitUntil([] { return false; }, 20); // a handler that spins the loop
        --depth;
    };
    for (int id = 1; id <= 20; ++id)
        rawSend(raw, records(15, kKeyRaw, "x"), id);
    ASSERT_TRUE(waitUntil([&] { return ids.size() == 20; }));
    // The handler's own event loop never starts the next hand-over, so depth stays 1 and order is
    // kept.
    EXPECT_EQ(maxDepth, 1);
    QList<qint32> expected;
    for (int id = 1; id <= 20; ++id)
        expected << id;
    EXPECT_EQ(ids, expected);
}

TEST_F(Engine, SlowHandlersLeaveTheEventLoopItsTurn)
{
    RawPeer raw(kRaw, port);
    auto b = makeEngine(kB, kKeyB);
    QList<qint32> ids;
    int handledBeforeTurn = -1;
    b->OnReceive = [&](const TUdpMessage &m) {
        if (ids.isEmpty()) {
            // Everything arrives before the first message is handled; then
            // something else is posted, as input would be.
            QThread::msleep(200);
            // The queued call records how many messages had been handled when the event loop got
            // its turn.
            QMetaObject::invokeMethod(
                qApp, [&] { handledBeforeTurn = int(ids.size()); }, Qt::QueuedConnection);
        }
        ids << m.messageId;
        QThread::msleep(3);
    };
    const int count = 40;
    for (int id = 1; id <= count; ++id)
        rawSend(raw, records(15, kKeyRaw, "x"), id);
    ASSERT_TRUE(waitUntil([&] { return ids.size() == count; }));
    // Not starved until the whole burst is handled, and nothing lost or reordered.
    ASSERT_GE(handledBeforeTurn, 1);
    // That turn came after at least one and before half of the 40 messages.
    EXPECT_LT(handledBeforeTurn, count / 2);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(ids[i], i + 1);
}

TEST_F(Engine, BusyOwnerDoesNotStopSendingAcknowledgingOrTimingOut)
{
    FakeClock clock;
    RawPeer raw(kRaw, port);
    ASSERT_TRUE(raw.ok());
    auto a = makeEngine(kA, kKeyA);
    auto b = makeEngine(kB, kKeyB);
    QSignalSpy ackedAtA(a.get(), &TUdpObject::acknowledged);
    QSignalSpy ackedAtB(b.get(), &TUdpObject::acknowledged);
    // A chat to a silent address is left awaiting its acknowledgement, so it times out while the
    // owner is busy.
    a->Send("127.0.0.9", kKeyB, "anyone?", {}, {}, {}, makeHeader(1, kKeyA), 1, 1, 0, 201, port);
    ASSERT_TRUE(waitUntil([&] { return a->stats().awaitingAck == 1; }));

    auto fromRaw = [&](qint32 id) {
        // messagesDelivered grows while the handler is still running, so it counts messages the
        // engine finished, not calls of OnReceive.
        const qint64 before = a->stats().messagesDelivered;
        for (const auto &d : encodeMessage(records(15, kKeyRaw, "x"), id))
            raw.send(d, kA, port);
        return waitUntil([&] { return a->stats().messagesDelivered == before + 1; });
    };
    // The owner is stuck in its handler of the first message (a modal
    // dialog, say) while the rest of this happens.
    bool busyChecked = false;
    // Only the first call runs the busy checks; later calls just record.
    a->OnReceive = [&](const TUdpMessage &m) {
        received[a.get()].append(m);
        if (received[a.get()].size() != 1)
            return;
        // One batch waits for the owner and the engine has read another.
        ASSERT_TRUE(fromRaw(2));
        ASSERT_TRUE(fromRaw(3));

        a->Send(kB.toString(), kKeyB, "sent while busy", {}, {}, {}, makeHeader(1, kKeyA), 10, 1, 0, 201, port);
        ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == 1 && ackedAtA.size() == 1; }))
            << "a chat sent while the owner is busy goes out and its acknowledgement is taken";
        b->Send(kA.toString(), kKeyA, "to the busy one", {}, {}, {}, makeHeader(1, kKeyB), 20, 1, 0, 201, port);
        ASSERT_TRUE(waitUntil([&] { return ackedAtB.size() == 1; })) << "the busy engine acknowledges";
        // Time passes the eight-second limit for the first chat. The entry is removed, while the
        // timeout report waits for the owner, as the empty timeouts list shows.
        clock.advance(8'001);
        ASSERT_TRUE(waitUntil([&] { return a->stats().awaitingAck == 0; })) << "and times out";
        EXPECT_EQ(received[a.get()].size(), 1) << "nothing reaches the handler while it runs";
        EXPECT_TRUE(timeouts[a.get()].isEmpty());
        busyChecked = true;
    };
    ASSERT_TRUE(fromRaw(1));
    ASSERT_TRUE(waitUntil([&] { return busyChecked; }));

    // Afterwards the owner gets everything, in order.
    ASSERT_TRUE(waitUntil([&] { return received[a.get()].size() == 4 && timeouts[a.get()].size() == 1; }));
    QList<qint32> ids;
    for (const auto &m : received[a.get()])
        ids << m.messageId;
    // Message 10 went from a to b. a received 1, 2 and 3 from the raw peer and 20 from b, in that
    // order.
    EXPECT_EQ(ids, (QList<qint32>{1, 2, 3, 20}));
    // The timeout was reported after the handler returned.
    EXPECT_EQ(timeouts[a.get()][0].text, "anyone?");
    EXPECT_EQ(ackedAtA[0][1].toInt(), 10);
    EXPECT_EQ(ackedAtB[0][1].toInt(), 20);
    EXPECT_TRUE(timeouts[b.get()].isEmpty());
}

TEST_F(Engine, BusyOwnerLeavesABurstToTheKernelAndGetsAllOfItAfterwards)
{
    RawPeer raw(kRaw, port);
    ASSERT_TRUE(raw.ok());
    auto b = makeEngine(kB, kKeyB);
    int sent = 1;
    bool busyChecked = false;
    b->OnReceive = [&](const TUdpMessage &m) {
        received[b.get()].append(m);
        if (received[b.get()].size() != 1)
            return;
        // Small steps, so the kernel never holds more than one of them.
        const qint64 limit = 2000;
        // Sends 32 messages at a time and waits for the engine to read each step. A step not read
        // within a second means the engine has stopped reading.
        while (sent < limit) {
            const qint64 before = b->stats().datagramsReceived;
            for (int i = 0; i < 32; ++i)
                rawSend(raw, records(15, kKeyRaw, "x"), ++sent);
            if (!waitUntil([&] { return b->stats().datagramsReceived == before + 32; }, 1000))
                break;
        }
        // Stopping before 2000 shows that the engine does stop reading.
        ASSERT_LT(sent, limit) << "the engine stops reading";
        const qint64 read = b->stats().datagramsReceived;
        waitUntil([] { return false; }, 300);
        // Nothing more is read while the owner is busy.
        EXPECT_EQ(b->stats().datagramsReceived, read);
        EXPECT_LT(read, sent);
        // The bound counts the first message, two batches of 256, and at most one step of 32.
        EXPECT_LE(read, 1 + 2 * 256 + 32) << "a batch waiting and a full one, no more";
        busyChecked = true;
    };
    rawSend(raw, records(15, kKeyRaw, "x"), 1);
    ASSERT_TRUE(waitUntil([&] { return busyChecked; }, 60000));

    // Once the handler returns, every message is delivered, so the unread ones waited in the
    // kernel.
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == sent; }));
    // Message ids run 1, 2, 3 and on, in order.
    for (qsizetype i = 0; i < received[b.get()].size(); ++i)
        ASSERT_EQ(received[b.get()][i].messageId, i + 1);
    rawSend(raw, records(15, kKeyRaw, "after"), ++sent);
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == sent; })) << "reading again";
}

TEST_F(Engine, HeldHandOverKeepsMessagesInOrderUntilReleased)
{
    RawPeer raw(kRaw, port);
    ASSERT_TRUE(raw.ok());
    auto b = makeEngine(kB, kKeyB);
    // Held from inside a handler: the rest of the batch being handed over waits too.
    b->OnReceive = [&](const TUdpMessage &m) {
        received[b.get()].append(m);
        b->HoldHandOver(true);
    };
    const int count = 20;
    for (int id = 1; id <= count; ++id)
        rawSend(raw, records(15, kKeyRaw, "x"), id);
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == 1; }));
    waitUntil([] { return false; }, 300); // the event loop turns; nothing more is handed on
    EXPECT_EQ(received[b.get()].size(), 1);

    // The handler is replaced first, so the released messages do not hold the hand-over again.
    b->OnReceive = [&](const TUdpMessage &m) { received[b.get()].append(m); };
    // Releasing the hold delivers the other 19 messages in order.
    b->HoldHandOver(false);
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == count; }));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(received[b.get()][i].messageId, i + 1);
}

TEST_F(Engine, RelayedDatagramAndUnsendableMessages)
{
    auto b = makeEngine(kB, kKeyB);
    auto parts = encodeMessage(records(15, kKeyRaw, "relayed"), 3);
    // Byte 4 is the low byte of Kind, so the first fragment now says kind 202.
    parts[0][4] = char(202);
    // FeedDatagram hands b a datagram as if read from the given address and port.
    b->FeedDatagram(parts[0], "10.1.2.3", 2111);
    ASSERT_TRUE(waitUntil([&] { return received[b.get()].size() == 1; }));
    EXPECT_EQ(received[b.get()][0].kind, 202);
    EXPECT_EQ(received[b.get()][0].sourceIp, "10.1.2.3");
    EXPECT_EQ(received[b.get()][0].text, "relayed");

    FakeClock clock;
    // Type 0 sends nothing; a body over 65535 bytes is not sent, and as a
    // chat it is still reported when its acknowledgement does not come.
    b->Send(kA.toString(), kKeyA, "x", {}, {}, {}, makeHeader(0, kKeyB), 1, 1, 0, 201, port);
    b->Send(kA.toString(), kKeyA, QString(70000, u'x'), {}, {}, {}, makeHeader(1, kKeyB), 2, 1, 0, 201, port);
    // Only the oversize chat awaits an acknowledgement; the type 0 message is not awaited.
    ASSERT_TRUE(waitUntil([&] { return b->stats().awaitingAck == 1; }));
    // Neither message produced a datagram.
    EXPECT_EQ(b->stats().datagramsSent, 0);
    clock.advance(8'001);
    ASSERT_TRUE(waitUntil([&] { return timeouts[b.get()].size() == 1; }));
}

} // namespace
