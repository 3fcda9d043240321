// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/wire.h"
#include "transport/core/payloadcodec.h"
#include "transporttestutil.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace qor::transport;

namespace {

// Uses compressBound for the worst-case size, then truncates to what compress2 wrote. Level 9 is
// the default, which the codec's output is compared against.
QByteArray zlibStream(const QByteArray &data, int level = 9)
{
    uLongf n = compressBound(uLong(data.size()));
    QByteArray out(int(n), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()), level);
    out.truncate(int(n));
    return out;
}

QByteArray u16(quint16 v)
{
    QByteArray b(2, '\0');
    qor::wire::writeU16(b.data(), v);
    return b;
}

// Cycles the 12-letter text and shifts each character by 0, 1 or 2 every 97 bytes. The body
// compresses well but is not one short repeat.
QByteArray sampleBody(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char("office chat "[i % 12] + (i / 97) % 3);
    return b;
}

TEST(PayloadCodec, CompressedIsLengthThenBestCompressionZlibStream)
{
    PayloadCodec codec;
    const QByteArray body = sampleBody(3000);
    // The third argument selects the format: 1 gives a two-byte body length followed by a zlib
    // stream, and 0 stores the body as is. The second argument must be 0.
    const auto p = codec.encode(body, 0, 1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->left(2), u16(3000));
    // 0x78 0xDA: zlib header of the best-compression level.
    EXPECT_EQ(p->mid(2, 2).toHex(), QByteArray("78da"));
    // The stream must match, byte for byte, a level-9 compress2 of the same body.
    EXPECT_EQ(p->mid(2), zlibStream(body));
    EXPECT_EQ(codec.decode(*p, 0, 1), body);
}

TEST(PayloadCodec, StoredIsTheBodyUnchanged)
{
    PayloadCodec codec;
    const QByteArray body = sampleBody(100);
    EXPECT_EQ(codec.encode(body, 0, 0), body);
    EXPECT_EQ(codec.decode(body, 0, 0), body);
}

TEST(PayloadCodec, ReusedStreamsStayCorrectAcrossMessages)
{
    PayloadCodec codec;
    // One codec encodes and decodes bodies of very different sizes, including the largest (65535)
    // and the empty body. Each message must come out right however the previous one left the
    // codec.
    for (int n : {1, 500, 65535, 7, 20000, 0}) {
        const QByteArray body = sampleBody(n);
        const auto p = codec.encode(body, 0, 1);
        ASSERT_TRUE(p) << n;
        EXPECT_EQ(codec.decode(*p, 0, 1), body) << n;
    }
}

TEST(PayloadCodec, RefusesWhatTheFormatDoesNotDefine)
{
    PayloadCodec codec;
    // 65536 does not fit the 16-bit length, so it is refused even when stored uncompressed.
    EXPECT_FALSE(codec.encode(sampleBody(65536), 0, 1));
    EXPECT_FALSE(codec.encode(sampleBody(65536), 0, 0));
    EXPECT_TRUE(codec.encode(sampleBody(65535), 0, 1));
    EXPECT_FALSE(codec.encode(sampleBody(10), 1, 1));
    EXPECT_FALSE(codec.encode(sampleBody(10), 0, 2));
    EXPECT_FALSE(codec.decode(sampleBody(10), 1, 0));
    EXPECT_FALSE(codec.decode(sampleBody(10), 0, 2));
}

struct DecodeCase {
    const char *name;
    QByteArray payload;
    std::optional<QByteArray> body;
};

TEST(PayloadCodec, DecodeTakesExactlyTheDeclaredLength)
{
    const QByteArray body = sampleBody(1000);
    const QByteArray stream = zlibStream(body);
    // Four MiB of zeros compress to a small stream. Declaring 100 must yield only 100 bytes and
    // not inflate the rest.
    const QByteArray bomb = zlibStream(QByteArray(1 << 22, '\0'));
    const DecodeCase cases[] = {
        {"exact", u16(1000) + stream, body},
        {"declared shorter: first L bytes", u16(10) + stream, body.left(10)},
        {"declared longer than the stream", u16(1001) + stream, std::nullopt},
        {"truncated stream", u16(1000) + stream.left(stream.size() / 2), std::nullopt},
        {"not zlib", u16(5) + QByteArray("hello world"), std::nullopt},
        {"only the length", u16(5), std::nullopt},
        {"one byte", QByteArray(1, '\x05'), std::nullopt},
        {"4 MiB of zeros declared as 100", u16(100) + bomb, QByteArray(100, '\0')},
    };
    PayloadCodec codec;
    for (const auto &c : cases)
        EXPECT_EQ(codec.decode(c.payload, 0, 1), c.body) << c.name;
}

TEST(PayloadCodec, DecodeViewAgreesWithDecodeAndStoredIsNotCopied)
{
    const QByteArray body = sampleBody(1000);
    const QByteArray stream = zlibStream(body);
    const QByteArray payloads[] = {u16(1000) + stream,
                                   u16(10) + stream,
                                   u16(1001) + stream,
                                   u16(1000) + stream.left(stream.size() / 2),
                                   u16(5),
                                   u16(3) + zlibStream("abc")};
    // codec reuses its output buffer across calls, while reference decodes each payload fresh, so
    // any state left between calls would show up as a difference.
    PayloadCodec codec, reference;
    for (int round = 0; round < 2; ++round) { // the reused buffer shrinks and grows
        for (const QByteArray &p : payloads) {
            const auto view = codec.decodeView(p, 0, 1);
            const auto copy = reference.decode(p, 0, 1);
            ASSERT_EQ(view.has_value(), copy.has_value());
            if (view) {
                EXPECT_EQ(view->toByteArray(), *copy);
            }
        }
    }
    const auto stored = codec.decodeView(body, 0, 0);
    ASSERT_TRUE(stored);
    // A stored payload is returned as a view of the input's own bytes, at the same address.
    EXPECT_EQ(stored->data(), body.constData());
    EXPECT_EQ(stored->size(), body.size());
    EXPECT_FALSE(codec.decodeView(body, 1, 0));
    EXPECT_FALSE(codec.decodeView(body, 0, 2));
}

TEST(PayloadCodec, BoundsFollowFromTheLargestBody)
{
    EXPECT_GE(maxEncodedPayloadSize(), 2 + 65535);
    // The fragment count is the largest payload divided by 1200, rounded up.
    EXPECT_EQ(maxFragmentCount(), (maxEncodedPayloadSize() + 1199) / 1200);
    // Incompressible largest body still fits the bound.
    QByteArray noise(65535, '\0');
    quint32 x = 12345;
    for (char &c : noise) {
        // A linear congruential sequence, taking bits 16 to 23 of each state, gives bytes that
        // zlib cannot shrink. The encoded size then grows past the body, and the test requires it
        // to stay within the bound.
        x = x * 1103515245 + 12345;
        c = char(x >> 16);
    }
    PayloadCodec codec;
    const auto p = codec.encode(noise, 0, 1);
    ASSERT_TRUE(p);
    EXPECT_LE(p->size(), maxEncodedPayloadSize());
}

} // namespace
