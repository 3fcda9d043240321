// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/peerrecords.h"

#include <gtest/gtest.h>
#include <vector>

using namespace qor;

namespace {

// A zeroed record with hand-written bytes placed at their offsets.
class Fixture {
public:
    // Starts as size zero bytes, the fixed length of the record under test. at() overwrites bytes
    // in place, and each setter returns *this, so a whole record is built in one chained
    // expression.
    explicit Fixture(qsizetype size) : m_bytes(size, '\0') {}
    Fixture &at(qsizetype offset, const QByteArray &bytes)
    {
        m_bytes.replace(offset, bytes.size(), bytes);
        return *this;
    }
    // fromHex skips the spaces, so byte groups can be written as they would appear in a dump.
    Fixture &hex(qsizetype offset, const char *hexText) { return at(offset, QByteArray::fromHex(hexText)); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// An exact-size heap copy, so reading past the end is caught by the sanitizer.
std::vector<char> exact(const QByteArray &b)
{
    return std::vector<char>(b.begin(), b.end());
}

// Views the vector without copying, so the decoder sees exactly v.size() bytes and any read beyond
// them leaves the heap block.
QByteArrayView view(const std::vector<char> &v)
{
    return QByteArrayView(v.data(), qsizetype(v.size()));
}

// Reused as the name at the header's offset 6, the user card's offset 4 and the group card's
// offset 224.
const QByteArray kZhangSan("\x04\xD5\xC5\xC8\xFD"); // 张三 behind its length byte

// A fixed send time keeps the encoding repeatable; without one, buildMsgHeader takes the current
// time, as HeaderBuilderAndMessageTypes shows.
TMsgHeader sampleHeader()
{
    return buildMsgHeader(mtUserInfo, QStringLiteral("张三"), QStringLiteral("001122AABBCC"), QStringLiteral("G1"),
                          TDateTime(45000.5));
}

// The 88-byte header as it should appear. It holds a length field at 0, the type at 4, the sender
// name at 6, the send time at 32 as an 8-byte double, the sender key at 40 and the extra key at
// 61. Each string is a length byte and its bytes, and unused room stays zero.
QByteArray sampleHeaderBytes()
{
    return Fixture(88)
        .hex(0, "58 00 00 00")
        .hex(4, "06 00")
        .at(6, kZhangSan)
        .hex(32, "00 00 00 00 10 f9 e5 40") // 45000.5
        .at(40, QByteArray("\x0C"
                           "001122AABBCC"))
        .at(61, QByteArray("\x02"
                           "G1"))
        .bytes();
}

// Fields hold distinct non-default values, so a dropped or shifted field breaks the round trip. -2
// and 40986 check a negative value and one above 32767.
TUserCard sampleUserCard()
{
    TUserCard c;
    c.UserName = QStringLiteral("张三");
    c.UserMac = QStringLiteral("001122AABBCC");
    c.UserIP = QStringLiteral("10.77.0.2");
    c.UserHead = QStringLiteral("12");
    c.UserInHead = QStringLiteral("h.bmp");
    c.UserPhoto = QStringLiteral("p.jpg");
    c.UserPCName = QStringLiteral("DEV-PC01");
    c.UserGroup = QStringLiteral("研发部");
    c.UserHomePhone = QStringLiteral("1111");
    c.UserOfficePhoto = QStringLiteral("2222");
    c.UserSim = QStringLiteral("3333");
    c.UserFax = QStringLiteral("4444");
    c.UserMail = QStringLiteral("zs@x.cn");
    c.UserBirthday = TDateTime(32874.0);
    c.UserGender = 1;
    c.UserLike = -2;
    c.status = 3;
    c.UserSign = QStringLiteral("sign");
    c.UserP2PIP = QStringLiteral("1.2.3.4");
    c.UserP2PPort = 40986;
    return c;
}

// The 488-byte card. Strings are a length byte plus GBK bytes at fixed offsets, the birthday sits
// at 360 as a double, four-byte little-endian integers start at 368, and the port is at 484.
QByteArray sampleUserCardBytes()
{
    return Fixture(488)
        .hex(0, "e8 01 00 00")
        .at(4, kZhangSan)
        .at(25, QByteArray("\x0C"
                           "001122AABBCC"))
        .at(46, QByteArray("\x09"
                           "10.77.0.2"))
        .at(67, QByteArray("\x02"
                           "12"))
        .at(88, QByteArray("\x05"
                           "h.bmp"))
        .at(109, QByteArray("\x05"
                            "p.jpg"))
        .at(130, QByteArray("\x08"
                            "DEV-PC01"))
        .at(171, QByteArray("\x06\xD1\xD0\xB7\xA2\xB2\xBF")) // 研发部
        .at(233, QByteArray("\x04"
                            "1111"))
        .at(254, QByteArray("\x04"
                            "2222"))
        .at(275, QByteArray("\x04"
                            "3333"))
        .at(296, QByteArray("\x04"
                            "4444"))
        .at(317, QByteArray("\x07"
                            "zs@x.cn"))
        .hex(360, "00 00 00 00 40 0d e0 40") // 32874.0
        .hex(368, "01 00 00 00")
        .hex(372, "fe ff ff ff")
        .hex(376, "03 00 00 00")
        .at(380, QByteArray("\x04"
                            "sign"))
        .at(461, QByteArray("\x07"
                            "1.2.3.4"))
        .hex(484, "1a a0 00 00") // 40986
        .bytes();
}

// Both dates carry fractions of a day, which must survive as doubles.
TGroupCard sampleGroupCard()
{
    TGroupCard g;
    g.GroupID = QStringLiteral("G20240101");
    g.GroupName = QStringLiteral("研发部");
    g.GroupNote = QStringLiteral("note");
    g.GroupMemo = QStringLiteral("memo");
    g.CreateDate = TDateTime(44927.25);
    g.EditDate = TDateTime(45292.75);
    g.EditName = QStringLiteral("张三");
    g.EditComputer = QStringLiteral("PC-E");
    g.CreateComputer = QStringLiteral("PC-C");
    g.CreateName = QStringLiteral("Li");
    g.GroupOwnPWD = QStringLiteral("own");
    g.GroupAdminPWD = QStringLiteral("adm");
    return g;
}

// The 376-byte group card; each password takes a length byte and 10 bytes of room, at 348 and 359.
QByteArray sampleGroupCardBytes()
{
    return Fixture(376)
        .hex(0, "78 01 00 00")
        .at(4, QByteArray("\x09"
                          "G20240101"))
        .at(25, QByteArray("\x06\xD1\xD0\xB7\xA2\xB2\xBF"))
        .at(46, QByteArray("\x04"
                           "note"))
        .at(127, QByteArray("\x04"
                            "memo"))
        .hex(208, "00 00 00 00 e8 ef e5 40") // 44927.25
        .hex(216, "00 00 00 00 98 1d e6 40") // 45292.75
        .at(224, kZhangSan)
        .at(245, QByteArray("\x04"
                            "PC-E"))
        .at(286, QByteArray("\x04"
                            "PC-C"))
        .at(327, QByteArray("\x02"
                            "Li"))
        .at(348, QByteArray("\x03"
                            "own"))
        .at(359, QByteArray("\x03"
                            "adm"))
        .bytes();
}

} // namespace

// Encodings are compared as spaced hex so a failure prints a readable byte diff; the decode side
// checks that the same bytes map back to the same struct.
TEST(PeerRecords, MsgHeaderFixture)
{
    EXPECT_EQ(encodeMsgHeader(sampleHeader()).toHex(' '), sampleHeaderBytes().toHex(' '));
    EXPECT_EQ(decodeMsgHeader(sampleHeaderBytes()), sampleHeader());
}

TEST(PeerRecords, FontBlockFixtures)
{
    // The default block is 56 bytes, with height, size, charset and the font name at 22; all other
    // bytes are zero.
    const QByteArray defaultBytes = Fixture(56)
                                        .hex(0, "38 00 00 00")
                                        .hex(8, "f4 ff ff ff") // height -12
                                        .hex(12, "09 00 00 00")
                                        .hex(16, "86")                              // charset 134
                                        .at(22, QByteArray("\x04\xCB\xCE\xCC\xE5")) // 宋体
                                        .bytes();
    EXPECT_EQ(encodeFontBlock(TFontBlock::defaultBlock()).toHex(' '), defaultBytes.toHex(' '));
    EXPECT_EQ(decodeFontBlock(defaultBytes), TFontBlock::defaultBlock());

    TFontBlock f;
    f.colour = 0x00FF8040;
    f.height = -16;
    f.size = 12;
    f.charset = 0;
    f.pitch = 2;
    // Style 1 | 4 | 8 is stored below as one byte per flag at 18 to 21, giving 01 00 01 01 after
    // charset 0 and pitch 2 at 16 and 17. The colour 0x00FF8040 is written little-endian at 4.
    f.setStyle(1 | 4 | 8);
    f.name = QStringLiteral("Arial");
    const QByteArray styled = Fixture(56)
                                  .hex(0, "38 00 00 00")
                                  .hex(4, "40 80 ff 00")
                                  .hex(8, "f0 ff ff ff")
                                  .hex(12, "0c 00 00 00")
                                  .hex(16, "00 02 01 00 01 01")
                                  .at(22, QByteArray("\x05"
                                                     "Arial"))
                                  .bytes();
    EXPECT_EQ(encodeFontBlock(f).toHex(' '), styled.toHex(' '));
    EXPECT_EQ(decodeFontBlock(styled), f);
}

TEST(PeerRecords, UserCardFixture)
{
    EXPECT_EQ(encodeUserCard(sampleUserCard()).toHex(' '), sampleUserCardBytes().toHex(' '));
    EXPECT_EQ(decodeUserCard(sampleUserCardBytes()), sampleUserCard());
}

TEST(PeerRecords, GroupCardFixture)
{
    EXPECT_EQ(encodeGroupCard(sampleGroupCard()).toHex(' '), sampleGroupCardBytes().toHex(' '));
    EXPECT_EQ(decodeGroupCard(sampleGroupCardBytes()), sampleGroupCard());
}

// Each field holds at most limit bytes after its length byte. Text is cut to the limit without
// splitting a two-byte character, so "a" plus ten Chinese characters (21 bytes) keeps 19 bytes,
// length 0x13.
TEST(PeerRecords, ShortStringsAreCutToTheirLimitOnCharacterBoundaries)
{
    const QString twenty = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    const QString forty = twenty + twenty;
    struct Case {
        const char *what;
        QString text;
        QString carried;
        int offset; // field offset in the user card
        int limit;
        QByteArray field; // length byte and text, zero-filled to limit + 1 below
    };
    const Case cases[] = {
        {"20 bytes unchanged", twenty, twenty, 4, 20,
         QByteArray("\x14"
                    "ABCDEFGHIJKLMNOPQRST")},
        {"22 bytes cut to 20", twenty + "UV", twenty, 4, 20,
         QByteArray("\x14"
                    "ABCDEFGHIJKLMNOPQRST")},
        {"11 Chinese characters cut to 10", QStringLiteral("一二三四五六七八九十甲"),
         QStringLiteral("一二三四五六七八九十"), 4, 20,
         QByteArray::fromHex("14 d2bb b6fe c8fd cbc4 cee5 c1f9 c6df b0cb bec5 caae")},
        {"no half character", QStringLiteral("a一二三四五六七八九十"), QStringLiteral("a一二三四五六七八九"), 4, 20,
         QByteArray::fromHex("13 61 d2bb b6fe c8fd cbc4 cee5 c1f9 c6df b0cb bec5")},
        {"40-byte computer name unchanged", forty, forty, 130, 40, QByteArray("\x28") + forty.toLatin1()},
        {"41-byte computer name cut", forty + "X", forty, 130, 40, QByteArray("\x28") + forty.toLatin1()},
        {"80-byte signature boundary", QString(81, u'x'), QString(80, u'x'), 380, 80,
         QByteArray("\x50") + QByteArray(80, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TUserCard card;
        // The offset picks the field: 4 the user name, 130 the computer name, anything else the
        // signature at 380.
        if (c.offset == 4)
            card.UserName = c.text;
        else if (c.offset == 130)
            card.UserPCName = c.text;
        else
            card.UserSign = c.text;
        const QByteArray bytes = encodeUserCard(card);
        QByteArray expected = c.field;
        // Unused room in the field is zero, so the expected bytes are padded to the field's full
        // limit + 1.
        expected.append(c.limit + 1 - expected.size(), '\0');
        EXPECT_EQ(bytes.mid(c.offset, c.limit + 1).toHex(' '), expected.toHex(' '));
        // The encoded record has its full size, so this decode is expected to succeed.
        const TUserCard back = *decodeUserCard(bytes);
        EXPECT_EQ(c.offset == 4 ? back.UserName : c.offset == 130 ? back.UserPCName : back.UserSign, c.carried);
    }

    // Header names and the 10-byte group passwords follow the same rule.
    TMsgHeader h = buildMsgHeader(mtChat, twenty + "X", QStringLiteral("K"), {}, TDateTime());
    EXPECT_EQ(decodeMsgHeader(encodeMsgHeader(h))->senderName, twenty);
    TGroupCard g;
    // Six characters take 12 bytes and keep five, 10 bytes behind length byte 0x0a.
    g.GroupOwnPWD = QStringLiteral("密码密码密码"); // 12 bytes
    const QByteArray gb = encodeGroupCard(g);
    EXPECT_EQ(gb.mid(348, 11).toHex(' '), QByteArray::fromHex("0a c3dc c2eb c3dc c2eb c3dc").toHex(' '));
    EXPECT_EQ(decodeGroupCard(gb)->GroupOwnPWD, QStringLiteral("密码密码密"));
}

// Length bytes larger than the field's room are clamped to it, and the length field at 0 is not
// relied on. 255 and 21 both come back as 20 characters, so the 'B' bytes in the name's padding
// are never read.
TEST(PeerRecords, HostileLengthBytesStayInsideTheirField)
{
    // Sender name claims 255 bytes; the padding behind it is garbage.
    const auto header = exact(Fixture(88)
                                  .hex(0, "00 00 00 00") // length field not trusted
                                  .at(6, "\xFF" + QByteArray(20, 'A') + QByteArray(5, 'B'))
                                  .at(40, "\x15" + QByteArray(20, 'K')) // 21 > 20
                                  .bytes());
    const auto h = decodeMsgHeader(view(header));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->senderName, QString(20, u'A'));
    EXPECT_EQ(h->senderKey, QString(20, u'K'));

    // The last string of a record, in a buffer that ends with the record.
    const auto group = exact(Fixture(376).at(359, "\xFF" + QByteArray(16, 'C')).bytes());
    EXPECT_EQ(decodeGroupCard(view(group))->GroupAdminPWD, QString(10, u'C'));
    // From 461, one length byte and 26 'P' bytes run to the end at 488. The IP keeps its
    // 20-character limit, and the port at 484 is read from its own offset as four 'P' bytes,
    // 0x50505050.
    const auto user = exact(Fixture(488).at(461, "\xFF" + QByteArray(26, 'P')).bytes());
    const auto u = decodeUserCard(view(user));
    EXPECT_EQ(u->UserP2PIP, QString(20, u'P'));
    EXPECT_EQ(u->UserP2PPort, 0x50505050);
    // The font name at 22 runs to the end of the 56-byte block with 33 bytes and is limited to 32.
    const auto font = exact(Fixture(56).at(22, "\xFF" + QByteArray(33, 'F')).bytes());
    EXPECT_EQ(decodeFontBlock(view(font))->name, QString(32, u'F'));
}

// Both empty input and input one byte short of a record fail; a longer buffer is read only for its
// own record's length.
TEST(PeerRecords, ShortBuffersFailAndLongerOnesReadTheirPrefix)
{
    const QByteArray header = sampleHeaderBytes();
    const QByteArray font = encodeFontBlock(TFontBlock::defaultBlock());
    const QByteArray user = sampleUserCardBytes();
    const QByteArray group = sampleGroupCardBytes();
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty" : "one byte short");
        const auto cut = [empty](const QByteArray &b) { return QByteArrayView(b).first(empty ? 0 : b.size() - 1); };
        EXPECT_FALSE(decodeMsgHeader(cut(header)));
        EXPECT_FALSE(decodeFontBlock(cut(font)));
        EXPECT_FALSE(decodeUserCard(cut(user)));
        EXPECT_FALSE(decodeGroupCard(cut(group)));
    }
    // A message body holds records back to back; each decoder takes its own.
    const QByteArray body = header + group + user + font;
    EXPECT_EQ(decodeMsgHeader(body), sampleHeader());
    EXPECT_EQ(decodeGroupCard(QByteArrayView(body).sliced(88)), sampleGroupCard());
    EXPECT_EQ(decodeUserCard(QByteArrayView(body).sliced(88 + 376)), sampleUserCard());
    EXPECT_EQ(decodeFontBlock(QByteArrayView(body).sliced(88 + 376 + 488)), TFontBlock::defaultBlock());
}

TEST(PeerRecords, RoundTrips)
{
    // Empty records keep their defaults (gender -1, status 1) and zero dates.
    EXPECT_EQ(decodeUserCard(encodeUserCard(TUserCard())), TUserCard());
    EXPECT_EQ(decodeGroupCard(encodeGroupCard(TGroupCard())), TGroupCard());
    EXPECT_EQ(decodeMsgHeader(encodeMsgHeader(TMsgHeader())), TMsgHeader());

    // Characters outside GBK travel as four-byte GB18030 and are cut whole.
    TUserCard c = sampleUserCard();
    c.UserSign = QString::fromUtf8("\xF0\x9F\x98\x80 ok 签名");
    c.UserName = QStringLiteral("欧阳") + QString::fromUtf8("\xF0\x9F\x98\x80");
    // A negative date with a fraction must survive the double encoding.
    c.UserBirthday = TDateTime(-1.25);
    c.UserGender = 0;
    c.status = 5;
    EXPECT_EQ(decodeUserCard(encodeUserCard(c)), c);
    c.UserName = QStringLiteral("一二三四五六七八") + QString::fromUtf8("\xF0\x9F\x98\x80"); // 16 + 4 bytes
    EXPECT_EQ(decodeUserCard(encodeUserCard(c))->UserName, c.UserName);
    c.UserName = QStringLiteral("一二三四五六七八a") + QString::fromUtf8("\xF0\x9F\x98\x80"); // 21 bytes
    // The added "a" makes 21 bytes, so the four-byte character is dropped whole rather than split.
    EXPECT_EQ(decodeUserCard(encodeUserCard(c))->UserName, QStringLiteral("一二三四五六七八a"));
}

TEST(PeerRecords, HeaderBuilderAndMessageTypes)
{
    const TDateTime before = TDateTime::now();
    const TMsgHeader h =
        buildMsgHeader(mtGroupChat, QStringLiteral("张三"), QStringLiteral("KEY"), QStringLiteral("G1"));
    // mtGroupChat is 14. With no time argument the send time is the current time, checked between
    // two readings, and with no extra key the field stays empty.
    EXPECT_EQ(h.type, 14);
    EXPECT_EQ(h.senderName, QStringLiteral("张三"));
    EXPECT_EQ(h.senderKey, QStringLiteral("KEY"));
    EXPECT_EQ(h.extraKey, QStringLiteral("G1"));
    EXPECT_GE(h.sendTime, before);
    EXPECT_LE(h.sendTime, TDateTime::now());
    EXPECT_TRUE(buildMsgHeader(mtOnline, {}, QStringLiteral("KEY")).extraKey.isEmpty());

    // Codes 1 to 14 and 17 to 22 are known; 15, 16, zero, negatives and everything from 23 up are
    // not.
    for (int code = -1; code <= 256; ++code)
        EXPECT_EQ(isKnownMessageType(code), (code >= 1 && code <= 14) || (code >= 17 && code <= 22)) << code;
    EXPECT_EQ(mtShareQuery, 17);
    EXPECT_EQ(mtGroupList, 22);
}
