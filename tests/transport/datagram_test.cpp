// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/datagramheader.h"
#include "transport/core/fragmenter.h"
#include "transporttestutil.h"

#include <gtest/gtest.h>

using namespace qor::transport;
using qor::test::hex;

namespace {

// Each field gets a distinct value, so a field written at the wrong offset or in the wrong byte
// order changes the encoding.
TDatagramHeader sampleHeader()
{
    TDatagramHeader h;
    h.Kind = 201;
    h.Transform = 0;
    h.Compressed = 1;
    h.MessageId = 0x01020304;
    h.FragmentIndex = 2;
    h.FragmentCount = 3;
    h.FragmentLength = 1200;
    return h;
}

// The 40 bytes read in order: two mark bytes, two zero bytes, Kind as 32-bit little-endian (c9 =
// 201), Transform, Compressed, two zero bytes, MessageId little-endian, then FragmentIndex,
// FragmentCount and FragmentLength as 16-bit little-endian (b004 = 1200), then 18 zero bytes.
const char *kSampleHex = "2a26 0000 c9000000 00 01 0000 04030201 0200 0300 b004"
                         "000000000000000000000000000000000000";

TEST(DatagramHeader, EncodesEveryFieldAtItsOffset)
{
    EXPECT_EQ(encodeDatagramHeader(sampleHeader()).toHex(), hex(kSampleHex).toHex());
}

TEST(DatagramHeader, DecodesFixtureAndNeedsFortyBytes)
{
    const auto h = decodeDatagramHeader(hex(kSampleHex));
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, sampleHeader());
    // One byte short of the 40-byte header decodes to nothing.
    EXPECT_FALSE(decodeDatagramHeader(hex(kSampleHex).left(39)));
}

struct AcceptCase {
    const char *name;
    QByteArray datagram;
    bool accepted;
    int payloadLength;
};

// Builds a header declaring declared payload bytes, appends present bytes, then overwrites byte 1,
// the second mark. The default '&' equals the byte the encoder writes there, 0x26.
QByteArray withPayload(quint16 declared, int present, char mark2 = '&')
{
    TDatagramHeader h;
    h.FragmentLength = declared;
    QByteArray d = encodeDatagramHeader(h) + QByteArray(present, 'x');
    d[1] = mark2;
    return d;
}

TEST(DatagramHeader, AcceptanceRules)
{
    // A datagram is accepted only with at least 40 bytes, both marks intact, and a declared length
    // no larger than the bytes after the header. The payload then has the declared length, so
    // extra bytes are dropped.
    const AcceptCase cases[] = {
        {"39 bytes", withPayload(0, 0).left(39), false, 0},
        {"exactly a header", withPayload(0, 0), true, 0},
        {"second mark wrong", withPayload(4, 4, '#'), false, 0},
        {"first mark wrong", QByteArray("+&") + withPayload(4, 4).mid(2), false, 0},
        {"length exceeds bytes", withPayload(5, 4), false, 0},
        {"exact length", withPayload(4, 4), true, 4},
        {"trailing bytes ignored", withPayload(4, 10), true, 4},
    };
    for (const auto &c : cases) {
        const auto a = acceptDatagram(c.datagram);
        EXPECT_EQ(bool(a), c.accepted) << c.name;
        // Payload length is only checked when the datagram was accepted.
        if (a && c.accepted) {
            EXPECT_EQ(a->payload.size(), c.payloadLength) << c.name;
        }
    }
}

struct SplitCase {
    int payloadLength;
    bool broadcast;
    QList<int> fragmentLengths;
};

TEST(Fragmenter, SplitsAt1200AndNeverSplitsBroadcasts)
{
    // Fragments are at most 1200 bytes, so 5000 gives four of 1200 and one of 200. Broadcasts stay
    // whole up to 65467 bytes, which with the 40-byte header is 65507, the largest UDP payload
    // over IPv4; one byte more yields no datagram at all.
    const SplitCase cases[] = {
        {0, false, {}},
        {0, true, {}},
        {1, false, {1}},
        {1200, false, {1200}},
        {1201, false, {1200, 1}},
        {3600, false, {1200, 1200, 1200}},
        {5000, false, {1200, 1200, 1200, 1200, 200}},
        {5000, true, {5000}},
        {65467, true, {65467}},
        {65468, true, {}}, // no longer fits one UDP datagram
    };
    for (const auto &c : cases) {
        // The pattern i * 7 makes misplaced or reordered fragments show in the joined bytes.
        QByteArray payload(c.payloadLength, '\0');
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 7);
        TDatagramHeader base;
        base.Kind = 202;
        base.Compressed = 1;
        base.MessageId = 4242;
        const auto parts = splitPayload(payload, base, c.broadcast);
        ASSERT_EQ(parts.size(), c.fragmentLengths.size()) << c.payloadLength;
        QByteArray joined;
        for (int i = 0; i < parts.size(); ++i) {
            const auto a = acceptDatagram(parts[i]);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->header.Kind, 202);
            EXPECT_EQ(a->header.Compressed, 1);
            EXPECT_EQ(a->header.Transform, 0);
            EXPECT_EQ(a->header.MessageId, 4242);
            // Fragment indexes count from 1.
            EXPECT_EQ(a->header.FragmentIndex, i + 1);
            EXPECT_EQ(a->header.FragmentCount, parts.size());
            EXPECT_EQ(a->header.FragmentLength, c.fragmentLengths[i]);
            // Bytes 2-3, 10-11 and 22-39 of every header stay zero.
            EXPECT_EQ(parts[i].mid(22, 18), QByteArray(18, '\0'));
            EXPECT_EQ(parts[i].mid(2, 2), QByteArray(2, '\0'));
            EXPECT_EQ(parts[i].mid(10, 2), QByteArray(2, '\0'));
            joined += a->payload.toByteArray();
        }
        if (!parts.isEmpty()) {
            EXPECT_EQ(joined, payload);
        }
    }
}

TEST(Fragmenter, BroadcastTargetIsRecognisedByItsText)
{
    // Only the text matters: an address ending in .255 counts as broadcast, and 255 in another
    // octet does not.
    EXPECT_TRUE(isBroadcastTarget(u"192.168.1.255"));
    EXPECT_TRUE(isBroadcastTarget(u"10.77.0.255"));
    EXPECT_FALSE(isBroadcastTarget(u"10.77.0.25"));
    EXPECT_FALSE(isBroadcastTarget(u"10.255.0.1"));
}

} // namespace
