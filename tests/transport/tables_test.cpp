// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/acktable.h"
#include "transport/core/broadcasttargets.h"
#include "transport/core/duplicatewindow.h"
#include "transport/core/payloadcodec.h"
#include "transport/core/reassembly.h"
#include "transport/core/receivepipeline.h"
#include "transporttestutil.h"

#include <gtest/gtest.h>

using namespace qor::transport;
using qor::test::encodeMessage;
using qor::test::makeHeader;

namespace {

// A start time in milliseconds, large enough that offsets such as T0 + 8'000 stay positive.
constexpr qint64 T0 = 1'000'000;
const ReassemblyKey kKey{0x7f000002, 21111, 77};

TEST(Reassembly, ConcatenatesInIndexOrderWhateverTheArrival)
{
    const QList<QList<int>> orders{{1, 2, 3}, {3, 1, 2}, {2, 3, 1}, {3, 2, 1}};
    for (const auto &order : orders) {
        ReassemblyTable t;
        std::optional<QByteArray> out;
        for (int i : order) {
            EXPECT_FALSE(out);
            // add returns the payload only for the fragment that completes the set. The entry is
            // then removed, leaving no entries and no bytes.
            out = t.add(kKey, quint16(i), 3, QByteArray(1, char('0' + i)), T0);
        }
        EXPECT_EQ(out, QByteArray("123"));
        EXPECT_EQ(t.size(), 0);
        EXPECT_EQ(t.bytes(), 0);
    }
}

TEST(Reassembly, RepeatedIndexCannotStandInForALostOne)
{
    ReassemblyTable t;
    EXPECT_FALSE(t.add(kKey, 1, 3, "a", T0));
    // A second index 1 does not count toward the three fragments. The message completes only once
    // index 2 itself arrives.
    EXPECT_FALSE(t.add(kKey, 1, 3, "a", T0));
    EXPECT_FALSE(t.add(kKey, 3, 3, "c", T0));
    EXPECT_EQ(t.size(), 1);
    EXPECT_EQ(t.add(kKey, 2, 3, "b", T0), QByteArray("abc"));
}

TEST(Reassembly, KeysSeparateSourcesPortsAndIds)
{
    ReassemblyTable t;
    // Each key differs from kKey in one field only, so together with kKey they make four separate
    // entries.
    const ReassemblyKey other[] = {{kKey.ip + 1, kKey.port, kKey.messageId},
                                   {kKey.ip, quint16(kKey.port + 1), kKey.messageId},
                                   {kKey.ip, kKey.port, kKey.messageId + 1}};
    EXPECT_FALSE(t.add(kKey, 1, 2, "a", T0));
    for (const auto &k : other)
        EXPECT_FALSE(t.add(k, 2, 2, "x", T0));
    EXPECT_EQ(t.size(), 4);
    EXPECT_EQ(t.add(kKey, 2, 2, "b", T0), QByteArray("ab"));
}

TEST(Reassembly, DropsFragmentsNoValidMessageHas)
{
    ReassemblyTable t;
    const int maxCount = maxFragmentCount();
    // Fragment indices run from 1 to count. A fragment outside that range, or one whose count no
    // valid message can have, is dropped without creating an entry.
    EXPECT_FALSE(t.add(kKey, 1, quint16(maxCount + 1), "a", T0)); // count above any valid message
    EXPECT_FALSE(t.add(kKey, 0, 3, "a", T0));                     // index 0
    EXPECT_FALSE(t.add(kKey, 4, 3, "a", T0));                     // index past count
    EXPECT_EQ(t.size(), 0);
    EXPECT_FALSE(t.add(kKey, 1, 3, "a", T0));
    // The mismatching fragment is ignored and the entry keeps its single byte.
    EXPECT_FALSE(t.add(kKey, 2, 4, "b", T0)); // count disagrees with the entry
    EXPECT_EQ(t.bytes(), 1);
    // An entry growing past the largest encoded payload is thrown away.
    ReassemblyTable u;
    // Two fragments of just over half the largest encoded payload exceed it together, so the entry
    // and its bytes are discarded.
    const QByteArray big(maxEncodedPayloadSize() / 2 + 1, 'x');
    EXPECT_FALSE(u.add(kKey, 1, 3, big, T0));
    EXPECT_FALSE(u.add(kKey, 2, 3, big, T0));
    EXPECT_EQ(u.size(), 0);
    EXPECT_EQ(u.bytes(), 0);
}

TEST(Reassembly, StaysWithinEntryAndByteLimitsDroppingTheOldest)
{
    // A limit of 10 bytes with 3-byte fragments leaves room for at most three entries, fewer than
    // the 4-entry limit.
    ReassemblyTable t({4, 10});
    for (int id = 0; id < 10; ++id)
        t.add({1, 1, id}, 1, 2, "abc", T0 + id);
    EXPECT_LE(t.size(), 4);
    EXPECT_LE(t.bytes(), 10);
    // The newest entries survive and still complete.
    EXPECT_EQ(t.add({1, 1, 9}, 2, 2, "d", T0 + 20), QByteArray("abcd"));
    // Entry 0 was evicted, so this fragment starts a new entry instead of completing one.
    EXPECT_FALSE(t.add({1, 1, 0}, 2, 2, "d", T0 + 20)); // evicted long ago
}

TEST(Reassembly, ExpiresSixtySecondsAfterTheLastFragment)
{
    ReassemblyTable t;
    t.add(kKey, 1, 3, "a", T0);
    t.add(kKey, 3, 3, "c", T0 + 30'000); // refreshes the entry
    // The expiry time is 60'001 ms after the latest fragment, so exactly 60 s later (T0 + 90'000)
    // keeps the entry and one millisecond more removes it.
    EXPECT_EQ(t.nextExpiryMs(), T0 + 30'000 + 60'001);
    EXPECT_EQ(t.expire(T0 + 90'000), 0);
    EXPECT_EQ(t.size(), 1);
    EXPECT_EQ(t.expire(T0 + 90'001), 1);
    EXPECT_EQ(t.size(), 0);
    // With no entries left, there is no next expiry.
    EXPECT_FALSE(t.nextExpiryMs());
}

TEST(DuplicateWindow, HoldsTheLastFiveItemsPerSourceAndSender)
{
    DuplicateWindow w;
    for (int id = 1; id <= 6; ++id)
        EXPECT_FALSE(w.checkAndRecord(1, "KEY", {id, 1}));
    EXPECT_FALSE(w.checkAndRecord(1, "KEY", {1, 1})) << "first of six fell out of the window";
    // Checking {1, 1} again recorded it anew, yet {6, 1} is still inside the last five.
    EXPECT_TRUE(w.checkAndRecord(1, "KEY", {6, 1}));
    EXPECT_FALSE(w.checkAndRecord(1, "KEY", {6, 2})) << "fragment index is part of the item";
    EXPECT_FALSE(w.checkAndRecord(2, "KEY", {6, 1})) << "other source";
    EXPECT_FALSE(w.checkAndRecord(1, "OTHER", {6, 1})) << "other sender";
}

TEST(DuplicateWindow, BoundsTheNumberOfKeys)
{
    // The window is limited to 100 keys. 1000 sources leave 100 keys, and the most recent source
    // is among them.
    DuplicateWindow w(100);
    for (quint32 ip = 0; ip < 1000; ++ip)
        w.checkAndRecord(ip, "K", {1, 1});
    EXPECT_EQ(w.keyCount(), 100);
    EXPECT_TRUE(w.checkAndRecord(999, "K", {1, 1}));
}

AckTable::Entry entry(const char *peer, qint32 id, qint64 at)
{
    // Builds an entry of peer key, message id, text built from the id, a type-1 header and the
    // send time.
    return AckTable::Entry{peer, id, QStringLiteral("text %1").arg(id), makeHeader(1), at};
}

TEST(AckTable, TimesOutFrontFirstAfterEightSeconds)
{
    AckTable t;
    t.add(entry("A", 1, T0));
    t.add(entry("", 2, T0 + 100)); // no peer: removed without a report
    t.add(entry("B", 3, T0 + 200));
    // Entries time out strictly after 8000 ms: at T0 + 8'000 none is due, and at T0 + 8'001 the
    // first is.
    EXPECT_TRUE(t.takeExpired(T0 + 8'000).isEmpty());
    auto first = t.takeExpired(T0 + 8'001);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].peerKey, "A");
    // By T0 + 8'201 both remaining entries are past due, but only B's comes back. The entry
    // without a peer is removed silently.
    auto rest = t.takeExpired(T0 + 8'201);
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest[0].messageId, 3);
    EXPECT_EQ(rest[0].text, "text 3");
    EXPECT_EQ(t.size(), 0);
}

TEST(AckTable, AcknowledgementRemovesOnceAndLateOnesFindNothing)
{
    AckTable t;
    t.add(entry("A", 5, T0));
    t.add(entry("A", 5, T0 + 10)); // same key twice: oldest goes first
    t.add(entry("A", 6, T0 + 20));
    EXPECT_FALSE(t.acknowledge("B", "5"));
    // The id is matched as decimal text, so "05" does not acknowledge message 5.
    EXPECT_FALSE(t.acknowledge("A", "05"));
    EXPECT_TRUE(t.acknowledge("A", "5"));
    // Only the older copy of message 5 was removed, so the next deadline is the second copy's.
    EXPECT_EQ(t.nextDeadlineMs(), T0 + 10 + 8'001);
    const auto expired = t.takeExpired(T0 + 20'000);
    // The remaining copy of 5 and message 6 both time out.
    EXPECT_EQ(expired.size(), 2);
    EXPECT_FALSE(t.acknowledge("A", "5")) << "late acknowledgement";
    EXPECT_FALSE(t.acknowledge("A", "6"));
}

TEST(BroadcastTargets, EveryLocalBroadcastAddressThenTheTargetUnlessListed)
{
    QStringList local{"192.168.1.7", "10.0.0.3", "::1", "bad"};
    int enumerations = 0;
    // Counts how often the local addresses are enumerated, to check that lookups are cached.
    BroadcastTargets b([&] {
        ++enumerations;
        return local;
    });
    EXPECT_EQ(b.targetsFor("10.0.0.255", T0), (QStringList{"192.168.1.255", "10.0.0.255"}));
    EXPECT_EQ(b.targetsFor("172.16.5.255", T0), (QStringList{"192.168.1.255", "10.0.0.255", "172.16.5.255"}));
    EXPECT_EQ(enumerations, 1);

    // A new card: the list is refreshed after 300 s, but the sender keeps
    // its snapshot until 600 s have passed.
    local.append("172.16.5.9");
    b.targetsFor("10.0.0.255", T0 + 299'999);
    EXPECT_EQ(enumerations, 1);
    // The cache refreshes at exactly 300'000 ms, not a millisecond earlier.
    EXPECT_EQ(b.targetsFor("10.0.0.255", T0 + 300'000), (QStringList{"192.168.1.255", "10.0.0.255"}));
    EXPECT_EQ(enumerations, 2);
    EXPECT_EQ(b.targetsFor("10.0.0.255", T0 + 600'001), (QStringList{"192.168.1.255", "10.0.0.255", "172.16.5.255"}));
}

TEST(BroadcastTargets, NoLocalAddressesStillReachesTheTarget)
{
    QStringList local;
    BroadcastTargets b([&] { return local; });
    EXPECT_EQ(b.targetsFor("10.0.0.255", T0), QStringList{"10.0.0.255"});
    // A network that appears is used from the next refresh on.
    local.append("10.0.0.3");
    // After the refresh at 300 s, the new address's broadcast comes first, before the target.
    EXPECT_EQ(b.targetsFor("10.1.0.255", T0 + 300'000), (QStringList{"10.0.0.255", "10.1.0.255"}));
}

TEST(BroadcastTargets, LoopbackIsNoBroadcastTarget)
{
    // Tests run where loopback is up: its 127.0.0.255 would echo every broadcast back.
    for (const QString &a : BroadcastTargets::localIPv4Addresses())
        EXPECT_FALSE(a.startsWith(QLatin1String("127."))) << a.toStdString();
}

TEST(ReceivePipeline, DeliversOnceAcrossDuplicatedAndReorderedFragments)
{
    TMessageRecords r;
    r.header = makeHeader(2);
    const QByteArray text = qor::test::noiseText(5000);
    r.text = text;
    // A class E message with 5000 letters that do not compress much is split into at least three
    // fragments.
    const auto parts = encodeMessage(r, 9, false, 1);
    ASSERT_GE(parts.size(), 3);

    ReceivePipeline p;
    ReceivedMessage m;
    QList<ReceivePipeline::Outcome> outcomes;
    // Second fragment first, then everything twice in another order.
    QList<QByteArray> arrival{parts[1]};
    for (int i = parts.size() - 1; i >= 0; --i)
        arrival << parts[i];
    arrival += parts;
    for (const auto &d : arrival)
        outcomes << p.process(1, 2, d, T0, m);
    // The message is delivered once, and exactly one outcome is reported as Duplicate. Other
    // outcomes are not counted.
    EXPECT_EQ(outcomes.count(ReceivePipeline::Outcome::Message), 1);
    EXPECT_EQ(outcomes.count(ReceivePipeline::Outcome::Duplicate), 1);
    EXPECT_EQ(m.records.text, text);
    EXPECT_EQ(m.datagram.MessageId, 9);
}

TEST(ReceivePipeline, DropsUndefinedTransformsAndMalformedPayloads)
{
    TMessageRecords r;
    r.header = makeHeader(4);
    QByteArray good = encodeMessage(r, 1)[0];
    QByteArray transform = good;
    // Byte 8 set to 1 and byte 9 set to 2 give values the codec refuses.
    transform[8] = 1;
    QByteArray compressed2 = good;
    compressed2[9] = 2;
    QByteArray corrupt = good;
    // Flips bits inside the compressed stream just past the datagram header, so decoding fails.
    corrupt[kDatagramHeaderSize + 5] = char(corrupt[kDatagramHeaderSize + 5] ^ 0x55);
    ReceivePipeline p;
    ReceivedMessage m;
    EXPECT_EQ(p.process(1, 2, transform, T0, m), ReceivePipeline::Outcome::Dropped);
    EXPECT_EQ(p.process(1, 2, compressed2, T0, m), ReceivePipeline::Outcome::Dropped);
    EXPECT_EQ(p.process(1, 2, corrupt, T0, m), ReceivePipeline::Outcome::Dropped);
    // The unmodified datagram is still accepted, which shows the drops came from the changed
    // bytes.
    EXPECT_EQ(p.process(1, 2, good, T0, m), ReceivePipeline::Outcome::Message);
}

} // namespace
