// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/peerrecords.h"

#include "common/gbk.h"
#include "common/wire.h"

#include <algorithm>
#include <cstring>

namespace qor {

namespace {

// Fills a zeroed record field by field at fixed offsets.
class Writer {
public:
    // The buffer starts as all zero bytes, so unwritten fields, reserved ranges and string tails
    // read back as zero. Offset 0 carries the record size as a 32-bit length field.
    explicit Writer(qsizetype size) : m_bytes(size, '\0') { i32(0, qint32(size)); }

    void u8(int offset, quint8 v) { m_bytes[offset] = char(v); }
    void u16(int offset, quint16 v) { wire::writeU16(m_bytes.data() + offset, v); }
    void i32(int offset, qint32 v) { wire::writeI32(m_bytes.data() + offset, v); }
    // A date is the double held in TDateTime and takes 8 bytes.
    void date(int offset, TDateTime v) { wire::writeF64(m_bytes.data() + offset, v.value); }
    // A short string of at most maxBytes GBK bytes behind its length byte.
    void text(int offset, int maxBytes, const QString &s)
    {
        // The string fills offset+1 up to at most offset+maxBytes. For example, the sender name at
        // 6 with 20 bytes spans 7..26, and bytes 27..31 stay zero before the date at 32.
        const QByteArray gbk = toGbkCut(s, maxBytes);
        m_bytes[offset] = char(quint8(gbk.size()));
        std::memcpy(m_bytes.data() + offset + 1, gbk.constData(), size_t(gbk.size()));
    }
    // This moves the buffer out and leaves the Writer's buffer empty.
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

// Reads fields of a view already checked to hold the whole record.
class Reader {
public:
    // The raw pointer is kept beside the view so that u8 and text index bytes directly. Callers
    // check the view size before constructing a Reader.
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes), m_data(bytes.data()) {}

    quint8 u8(int offset) const { return quint8(m_data[offset]); }
    quint16 u16(int offset) const { return wire::readU16(m_bytes, offset); }
    qint32 i32(int offset) const { return wire::readI32(m_bytes, offset); }
    TDateTime date(int offset) const { return TDateTime(wire::readF64(m_bytes, offset)); }
    // A hostile length byte above the limit must not reach past the field.
    QString text(int offset, int maxBytes) const
    {
        // A length byte can claim up to 255. For example, a byte of 200 in a 20-byte name field
        // still reads only 20 bytes.
        const int len = std::min<int>(u8(offset), maxBytes);
        return fromGbk(QByteArray(m_data + offset + 1, len));
    }

private:
    QByteArrayView m_bytes;
    const char *m_data;
};

} // namespace

bool isKnownMessageType(int type)
{
    // The accepted codes form two inclusive ranges, mtChat..mtGroupChat and
    // mtShareQuery..mtGroupList.
    return (type >= mtChat && type <= mtGroupChat) || (type >= mtShareQuery && type <= mtGroupList);
}

TMsgHeader buildMsgHeader(quint16 type, const QString &senderName, const QString &senderKey, const QString &extraKey,
                          TDateTime sendTime)
{
    TMsgHeader h;
    h.type = type;
    h.senderName = senderName;
    h.sendTime = sendTime;
    h.senderKey = senderKey;
    h.extraKey = extraKey;
    return h;
}

QByteArray encodeMsgHeader(const TMsgHeader &header)
{
    // The layout is: length at 0, type at 4, sender name 6..26, send time 32..39, sender key
    // 40..60, extra key 61..81.
    Writer w(kMsgHeaderSize);
    w.u16(4, header.type);
    w.text(6, kNameBytes, header.senderName);
    w.date(32, header.sendTime);
    w.text(40, kNameBytes, header.senderKey);
    w.text(61, kNameBytes, header.extraKey);
    return w.take();
}

std::optional<TMsgHeader> decodeMsgHeader(QByteArrayView bytes)
{
    // Only the size is checked. The type is taken as read, so a code that isKnownMessageType
    // rejects still decodes.
    if (bytes.size() < kMsgHeaderSize)
        return std::nullopt;
    const Reader r(bytes);
    TMsgHeader h;
    h.type = r.u16(4);
    h.senderName = r.text(6, kNameBytes);
    h.sendTime = r.date(32);
    h.senderKey = r.text(40, kNameBytes);
    h.extraKey = r.text(61, kNameBytes);
    return h;
}

QByteArray encodeFontBlock(const TFontBlock &font)
{
    // Colour, height and size are 32-bit ints at 4, 8 and 12. Charset, pitch and the four style
    // flags are single bytes at 16..21, and the name starts at 22.
    Writer w(kFontBlockSize);
    w.i32(4, font.colour);
    w.i32(8, font.height);
    w.i32(12, font.size);
    w.u8(16, font.charset);
    w.u8(17, font.pitch);
    w.u8(18, font.bold ? 1 : 0);
    w.u8(19, font.italic ? 1 : 0);
    w.u8(20, font.underline ? 1 : 0);
    w.u8(21, font.strikeOut ? 1 : 0);
    w.text(22, kFontNameBytes, font.name);
    return w.take();
}

std::optional<TFontBlock> decodeFontBlock(QByteArrayView bytes)
{
    if (bytes.size() < kFontBlockSize)
        return std::nullopt;
    const Reader r(bytes);
    TFontBlock f;
    f.colour = r.i32(4);
    f.height = r.i32(8);
    f.size = r.i32(12);
    f.charset = r.u8(16);
    f.pitch = r.u8(17);
    // Any non-zero byte counts as set, although the encoder writes only 0 or 1.
    f.bold = r.u8(18) != 0;
    f.italic = r.u8(19) != 0;
    f.underline = r.u8(20) != 0;
    f.strikeOut = r.u8(21) != 0;
    f.name = r.text(22, kFontNameBytes);
    return f;
}

QByteArray encodeUserCard(const TUserCard &card)
{
    // Most strings take 21 bytes: a length byte plus 20. Computer name and mail take 41 bytes, so
    // UserPCName at 130 spans 130..170 and the group starts at 171.
    Writer w(kUserCardSize);
    w.text(4, kNameBytes, card.UserName);
    w.text(25, kNameBytes, card.UserMac);
    w.text(46, kNameBytes, card.UserIP);
    w.text(67, kNameBytes, card.UserHead);
    w.text(88, kNameBytes, card.UserInHead);
    w.text(109, kNameBytes, card.UserPhoto);
    w.text(130, kPCNameBytes, card.UserPCName);
    w.text(171, kNameBytes, card.UserGroup);
    // 192..232 reserved, left zero
    w.text(233, kNameBytes, card.UserHomePhone);
    w.text(254, kNameBytes, card.UserOfficePhoto);
    w.text(275, kNameBytes, card.UserSim);
    w.text(296, kNameBytes, card.UserFax);
    w.text(317, kPCNameBytes, card.UserMail);
    // The birthday occupies 360..367 as a double, followed by gender, like and status as 32-bit
    // ints at 368, 372 and 376.
    w.date(360, card.UserBirthday);
    w.i32(368, card.UserGender);
    w.i32(372, card.UserLike);
    w.i32(376, card.status);
    // The signature spans 380..460 (a length byte plus 80). The P2P address follows at 461..481,
    // and the port sits at 484 after two zero bytes.
    w.text(380, kSignBytes, card.UserSign);
    w.text(461, kNameBytes, card.UserP2PIP);
    w.i32(484, card.UserP2PPort);
    return w.take();
}

std::optional<TUserCard> decodeUserCard(QByteArrayView bytes)
{
    // Bytes past kUserCardSize are ignored, and the reserved range 192..232 is never read.
    if (bytes.size() < kUserCardSize)
        return std::nullopt;
    const Reader r(bytes);
    TUserCard c;
    c.UserName = r.text(4, kNameBytes);
    c.UserMac = r.text(25, kNameBytes);
    c.UserIP = r.text(46, kNameBytes);
    c.UserHead = r.text(67, kNameBytes);
    c.UserInHead = r.text(88, kNameBytes);
    c.UserPhoto = r.text(109, kNameBytes);
    c.UserPCName = r.text(130, kPCNameBytes);
    c.UserGroup = r.text(171, kNameBytes);
    c.UserHomePhone = r.text(233, kNameBytes);
    c.UserOfficePhoto = r.text(254, kNameBytes);
    c.UserSim = r.text(275, kNameBytes);
    c.UserFax = r.text(296, kNameBytes);
    c.UserMail = r.text(317, kPCNameBytes);
    c.UserBirthday = r.date(360);
    c.UserGender = r.i32(368);
    c.UserLike = r.i32(372);
    // The status is taken as sent, with no check against the 1..5 range.
    c.status = r.i32(376);
    c.UserSign = r.text(380, kSignBytes);
    c.UserP2PIP = r.text(461, kNameBytes);
    c.UserP2PPort = r.i32(484);
    return c;
}

QByteArray encodeGroupCard(const TGroupCard &card)
{
    // ID and name take 21 bytes each. Note and memo take 81 each (46..126 and 127..207), the dates
    // sit at 208 and 216, and the two 11-byte password fields sit at 348 and 359.
    Writer w(kGroupCardSize);
    w.text(4, kNameBytes, card.GroupID);
    w.text(25, kNameBytes, card.GroupName);
    w.text(46, kSignBytes, card.GroupNote);
    w.text(127, kSignBytes, card.GroupMemo);
    w.date(208, card.CreateDate);
    w.date(216, card.EditDate);
    w.text(224, kNameBytes, card.EditName);
    w.text(245, kPCNameBytes, card.EditComputer);
    w.text(286, kPCNameBytes, card.CreateComputer);
    w.text(327, kNameBytes, card.CreateName);
    w.text(348, kPasswordBytes, card.GroupOwnPWD);
    w.text(359, kPasswordBytes, card.GroupAdminPWD);
    return w.take();
}

std::optional<TGroupCard> decodeGroupCard(QByteArrayView bytes)
{
    // As in the other decoders, a short view gives nullopt and a longer one is read only up to
    // kGroupCardSize.
    if (bytes.size() < kGroupCardSize)
        return std::nullopt;
    const Reader r(bytes);
    TGroupCard c;
    c.GroupID = r.text(4, kNameBytes);
    c.GroupName = r.text(25, kNameBytes);
    c.GroupNote = r.text(46, kSignBytes);
    c.GroupMemo = r.text(127, kSignBytes);
    c.CreateDate = r.date(208);
    c.EditDate = r.date(216);
    c.EditName = r.text(224, kNameBytes);
    c.EditComputer = r.text(245, kPCNameBytes);
    c.CreateComputer = r.text(286, kPCNameBytes);
    c.CreateName = r.text(327, kNameBytes);
    c.GroupOwnPWD = r.text(348, kPasswordBytes);
    c.GroupAdminPWD = r.text(359, kPasswordBytes);
    return c;
}

} // namespace qor
