// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/wire.h"
#include "transport/core/messagebody.h"
#include "transport/core/msgheader.h"
#include "transporttestutil.h"

#include <gtest/gtest.h>

using namespace qor::transport;
using qor::test::hex;
using qor::test::makeBlock;
using qor::test::makeHeader;
using qor::test::zeros;

namespace {

// Encodes v as the four-byte integer of the wire format, so that tests can build length fields and
// text counts from plain numbers.
QByteArray i32(qint32 v)
{
    QByteArray b(4, '\0');
    qor::wire::writeI32(b.data(), v);
    return b;
}

// A record as it must appear on the wire: its length, then the block's bytes.
QByteArray record(const QByteArray &block, int size)
{
    // Stamps size into the first four bytes and keeps block bytes 4 to size. For example,
    // makeBlock(56, 'f') gives i32(56) followed by 52 'f' bytes, which is the record that
    // buildBody writes for the font block.
    return i32(size) + block.mid(4, size - 4);
}

// Fills every record whatever the type, so that the tests can show which records a class carries
// and which it leaves out. The blocks from makeBlock have a zero length field, and record()
// supplies the real one.
TMessageRecords recordsOf(quint16 type, const QByteArray &text = {})
{
    TMessageRecords r;
    r.header = makeHeader(type);
    r.fontBlock = makeBlock(kFontBlockSize, 'f');
    r.userCard = makeBlock(kUserCardSize, 'u');
    r.groupCard = makeBlock(kGroupCardSize, 'g');
    r.text = text;
    return r;
}

TEST(MessageBody, ClassTable)
{
    // The five lists are the only types that have a class. Every other value, 0 included, must map
    // to None.
    const QList<int> a{1, 14}, b{3, 5, 6}, c{4, 7, 12, 13, 17, 21}, d{8, 9, 10, 11}, e{2, 15, 16, 18, 19, 20, 22};
    // Steps one at a time through 0..30, then doubles: 60, 120, …, 61440. The loop ends at 122880,
    // so large types get sampled without running 70000 iterations.
    for (int t = 0; t <= 70000; t = t < 30 ? t + 1 : t * 2) {
        const BodyClass expected = a.contains(t)   ? BodyClass::A
                                   : b.contains(t) ? BodyClass::B
                                   : c.contains(t) ? BodyClass::C
                                   : d.contains(t) ? BodyClass::D
                                   : e.contains(t) ? BodyClass::E
                                                   : BodyClass::None;
        EXPECT_EQ(bodyClass(t), expected) << t;
    }
}

TEST(MessageBody, HeaderFixture)
{
    // Type 1 at offset 4, name short string at 6, sender key at 40.
    const QByteArray h = makeHeader(1, "00AABBCCDDEE", 'N');
    // Layout check. Four zero bytes (makeHeader leaves the length field 0), type 1 as "0100", 01
    // at offset 6, marker 'N' (4e) at 7, zeros to 40, then the key length 0c and the 12 key bytes.
    // That is 53 bytes, and 35 zeros pad it to 88.
    const QByteArray expected =
        hex("00000000 0100 01 4e") + zeros(40 - 8) + hex("0c") + QByteArray("00AABBCCDDEE") + zeros(88 - 41 - 12);
    EXPECT_EQ(h.toHex(), expected.toHex());
    EXPECT_EQ(msgheader::senderKey(h), QByteArray("00AABBCCDDEE"));
    EXPECT_EQ(msgheader::type(h), 1);
}

struct BuildCase {
    quint16 type;
    QByteArray text;
    QByteArray expectedAfterHeader; // given the blocks of recordsOf()
};

TEST(MessageBody, BuildsEachClassByteForByte)
{
    const TMessageRecords blocks = recordsOf(1);
    const QByteArray font = record(blocks.fontBlock, 56);
    const QByteArray user = record(blocks.userCard, 488);
    const QByteArray group = record(blocks.groupCard, 376);
    // Class A (1, 14) carries the font record plus a counted text. Class B (3, 6) carries the user
    // card plus text. Class C (4, 21) is the header alone, and its text is dropped. Class D (9) is
    // the group card with no text. Class E (2, 20) is only the count and the text. An empty text
    // still writes a zero count.
    const BuildCase cases[] = {
        {1, "hi", font + hex("02000000") + "hi"},
        {14, "", font + hex("00000000")},
        {3, "card", user + hex("04000000") + "card"},
        {6, "", user + hex("00000000")},
        {4, "ignored", {}},
        {21, "", {}},
        {9, "ignored", group},
        {2, "offer", hex("05000000") + "offer"},
        {20, "", hex("00000000")},
    };
    for (const auto &c : cases) {
        const TMessageRecords r = recordsOf(c.type, c.text);
        const auto body = buildBody(r);
        ASSERT_TRUE(body) << c.type;
        // Each body starts with the header as a record, with its length field set to 88 over
        // makeHeader's zero.
        EXPECT_EQ(body->toHex(), (record(r.header, 88) + c.expectedAfterHeader).toHex()) << c.type;
    }
    // Types 0 and 23 have no class, so buildBody gives an empty optional instead of a body.
    EXPECT_FALSE(buildBody(recordsOf(0)));
    EXPECT_FALSE(buildBody(recordsOf(23)));
}

TEST(MessageBody, RoundTripZeroFillsRecordsTheClassDoesNotCarry)
{
    for (quint16 type = 1; type <= 22; ++type) {
        const TMessageRecords r = recordsOf(type, "text");
        // Dereferencing is valid here because ClassTable shows that every type from 1 to 22 has a
        // class.
        const auto parsed = parseBody(*buildBody(r));
        ASSERT_TRUE(parsed) << type;
        const BodyClass cls = bodyClass(type);
        auto expectRecord = [&](const QByteArray &got, const QByteArray &sent, int size, bool carried) {
            // A record that the class does not carry comes back as zeros of its full size, length
            // field included, not as an empty array.
            EXPECT_EQ(got, carried ? record(sent, size) : zeros(size)) << type;
        };
        expectRecord(parsed->header, r.header, 88, true);
        expectRecord(parsed->fontBlock, r.fontBlock, 56, cls == BodyClass::A);
        expectRecord(parsed->userCard, r.userCard, 488, cls == BodyClass::B);
        expectRecord(parsed->groupCard, r.groupCard, 376, cls == BodyClass::D);
        // Classes C and D come back with empty text even though "text" was supplied.
        const bool hasText = cls == BodyClass::A || cls == BodyClass::B || cls == BodyClass::E;
        EXPECT_EQ(parsed->text, hasText ? QByteArray("text") : QByteArray()) << type;
    }
}

struct ParseCase {
    const char *name;
    QByteArray body;
    bool ok;
    QByteArray text = {};
};

TEST(MessageBody, ParseRules)
{
    // The first four bytes are dropped so that each case can write its own header length in front.
    const QByteArray h1 = makeHeader(1).mid(4); // header fields after the length
    const QByteArray h2 = makeHeader(2).mid(4);
    const QByteArray h5 = makeHeader(5).mid(4);
    const QByteArray h9 = makeHeader(9).mid(4);
    const QByteArray h4 = makeHeader(4).mid(4);
    const QByteArray font = i32(56) + zeros(52);
    const QByteArray user = i32(488) + zeros(484);
    // Rules the parser must keep. The header length must be positive and fit the body. A 5-byte
    // header is too short to hold the type. Class C ignores trailing bytes. Classes A and E reject
    // a zero count, while B accepts a zero or negative count as empty text. Any record or count
    // reaching past the end fails. Bytes a longer header declares are skipped, as the 12 zeros in
    // the last case show.
    const ParseCase cases[] = {
        {"empty body", {}, false},
        {"three bytes", hex("580000"), false},
        {"header length 0", i32(0) + h4, false},
        {"header length negative", i32(-88) + h4, false},
        {"header length past body", i32(89) + h4, false},
        {"type 0", i32(88) + makeHeader(0).mid(4), false},
        {"type 23", i32(88) + makeHeader(23).mid(4), false},
        {"header shorter than its type", i32(5) + hex("01"), false},
        {"class C", i32(88) + h4, true},
        {"class C trailing bytes", i32(88) + h4 + "junk", true},
        {"class A", i32(88) + h1 + font + i32(2) + "hi", true, "hi"},
        {"class A empty text", i32(88) + h1 + font + i32(0), false},
        {"class A text past body", i32(88) + h1 + font + i32(3) + "hi", false},
        {"class A no count", i32(88) + h1 + font, false},
        {"class A font length 0", i32(88) + h1 + i32(0) + zeros(52) + i32(2) + "hi", false},
        {"class A font length huge", i32(88) + h1 + i32(0x7fffffff) + zeros(52) + i32(2) + "hi", false},
        {"class A text count huge", i32(88) + h1 + font + i32(0x7fffffff) + "hi", false},
        {"class A no font", i32(88) + h1, false},
        {"class B empty text", i32(88) + h5 + user + i32(0), true, ""},
        {"class B negative count", i32(88) + h5 + user + i32(-4), true, ""},
        {"class B text", i32(88) + h5 + user + i32(1) + "x", true, "x"},
        {"class B text past body", i32(88) + h5 + user + i32(9) + "x", false},
        {"class D", i32(88) + h9 + i32(376) + zeros(372), true},
        {"class D card past body", i32(88) + h9 + i32(377) + zeros(372), false},
        {"class E", i32(88) + h2 + i32(3) + "abc", true, "abc"},
        {"class E empty text", i32(88) + h2 + i32(0), false},
        {"class E count only partly there", i32(88) + h2 + hex("0300"), false},
        {"header of 100 bytes", i32(100) + h2 + zeros(12) + i32(3) + "abc", true, "abc"},
    };
    for (const auto &c : cases) {
        const auto r = parseBody(c.body);
        EXPECT_EQ(bool(r), c.ok) << c.name;
        // Text is compared only when the parse succeeded as expected, so a wrong success is not
        // reported twice.
        if (r && c.ok) {
            EXPECT_EQ(r->text, c.text) << c.name;
        }
    }
}

TEST(MessageBody, LongerRecordsAreCutShorterOnesZeroFilled)
{
    // A header of 100 bytes: its first 88 are used, the next record starts
    // at 100. A font block of 20 bytes: the rest of ours reads as zero. A
    // group card of 400 bytes: the first 376 are kept.
    QByteArray header100 = i32(100) + makeHeader(1).mid(4) + QByteArray(12, 'X');
    QByteArray font20 = i32(20) + QByteArray(16, 'F');
    auto a = parseBody(header100 + font20 + i32(1) + "t");
    ASSERT_TRUE(a);
    // The parsed header keeps its declared length of 100 and drops the 12 'X' bytes past 88.
    EXPECT_EQ(a->header, i32(100) + makeHeader(1).mid(4));
    // 20 bytes are received and 36 zeros are appended, which gives the 56-byte font record.
    EXPECT_EQ(a->fontBlock, font20 + zeros(36));
    EXPECT_EQ(a->text, "t");

    QByteArray card400 = i32(400) + QByteArray(396, 'G');
    auto d = parseBody(i32(88) + makeHeader(9).mid(4) + card400);
    ASSERT_TRUE(d);
    // The kept card still says 400 in its length field.
    EXPECT_EQ(d->groupCard, card400.left(376));
}

} // namespace
