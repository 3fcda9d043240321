// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/messagebody.h"

#include "common/wire.h"
#include "transport/core/msgheader.h"

namespace qor::transport {

// Types 1 to 22 map to a record layout. Every other value, 0 and negatives included, is None.
BodyClass bodyClass(int t)
{
    switch (t) {
    case 1:
    case 14:
        return BodyClass::A;
    case 3:
    case 5:
    case 6:
        return BodyClass::B;
    case 4:
    case 7:
    case 12:
    case 13:
    case 17:
    case 21:
        return BodyClass::C;
    case 8:
    case 9:
    case 10:
    case 11:
        return BodyClass::D;
    case 2:
    case 15:
    case 16:
    case 18:
    case 19:
    case 20:
    case 22:
        return BodyClass::E;
    default:
        return BodyClass::None;
    }
}

const QByteArray &zeroRecord(int size)
{
    // Function-local statics are built once. TMessageRecords copies of them share these buffers
    // until a copy is written.
    static const QByteArray header(kMsgHeaderSize, '\0'), font(kFontBlockSize, '\0'), user(kUserCardSize, '\0'),
        group(kGroupCardSize, '\0');
    switch (size) {
    case kMsgHeaderSize:
        return header;
    case kFontBlockSize:
        return font;
    case kUserCardSize:
        return user;
    // Any size other than the three named ones gets the group-card buffer.
    default:
        return group;
    }
}

quint16 TMessageRecords::type() const
{
    return msgheader::type(header);
}

namespace {

// The block is cut or zero-padded to exactly size bytes. Its first four bytes are then overwritten
// with size, so the sent length field always equals the record size whatever the block held.
void appendRecord(QByteArray &out, const QByteArray &block, int size)
{
    const qsizetype at = out.size();
    out.append(QByteArray(size, '\0'));
    char *p = out.data() + at;
    std::memcpy(p, block.constData(), size_t(qMin<qsizetype>(block.size(), size)));
    wire::writeI32(p, size);
}

void appendText(QByteArray &out, const QByteArray &text)
{
    // A text travels as an int32 byte count followed by the bytes. An empty text is a count of 0
    // with nothing after it.
    char count[4];
    wire::writeI32(count, qint32(text.size()));
    out.append(count, 4);
    out.append(text);
}

// Reads a record length at offset `at`; lengths are checked in 64 bits so a
// hostile int32 cannot wrap the sum.
std::optional<qint64> recordLength(QByteArrayView body, qint64 at)
{
    // Four bytes are needed for the length itself. A length of 0 or less, or one ending past the
    // body, fails. Example: at 88 with len 2147483647 sums in 64 bits without wrapping, then fails
    // the bound.
    if (at + 4 > body.size())
        return std::nullopt;
    const qint64 len = wire::readI32(body, at);
    if (len <= 0 || at + len > body.size())
        return std::nullopt;
    return len;
}

// The destination keeps its current size, the client's record size. A longer record is cut to it
// and a shorter one is zero-padded. The length field is copied as the body holds it.
void copyRecord(QByteArray &into, QByteArrayView body, qint64 at, qint64 len)
{
    const qsizetype n = into.size();
    into = QByteArray(n, Qt::Uninitialized);
    const qsizetype copied = qsizetype(qMin<qint64>(len, n));
    std::memcpy(into.data(), body.data() + at, size_t(copied));
    std::memset(into.data() + copied, 0, size_t(n - copied));
}

// The text at `at`; an absent or non-positive count is "no text" (nullopt
// when a text is required), a count running past the body always fails.
enum class TextRule { Required, Optional };
bool readText(QByteArrayView body, qint64 at, TextRule rule, QByteArray &text)
{
    if (at + 4 > body.size())
        return false;
    // The count is read as a signed int32, so a count with its top bit set is negative and counts
    // as "no text".
    const qint64 n = wire::readI32(body, at);
    if (n <= 0)
        return rule == TextRule::Optional;
    // Checked in 64 bits: a count near INT32_MAX cannot wrap past the body size.
    if (at + 4 + n > body.size())
        return false;
    text = body.sliced(at + 4, n).toByteArray();
    return true;
}

} // namespace

std::optional<QByteArray> buildBody(const TMessageRecords &r)
{
    // A header under 6 bytes reads as type 0, which is None, so no body is built.
    const BodyClass cls = bodyClass(r.type());
    if (cls == BodyClass::None)
        return std::nullopt;
    QByteArray out;
    // This reserves enough for the header, the largest fixed record used here and the text with
    // its count, so one allocation usually suffices.
    out.reserve(kMsgHeaderSize + kUserCardSize + 4 + r.text.size());
    appendRecord(out, r.header, kMsgHeaderSize);
    switch (cls) {
    case BodyClass::A:
        appendRecord(out, r.fontBlock, kFontBlockSize);
        appendText(out, r.text);
        break;
    case BodyClass::B:
        appendRecord(out, r.userCard, kUserCardSize);
        appendText(out, r.text);
        break;
    case BodyClass::C:
        break;
    case BodyClass::D:
        appendRecord(out, r.groupCard, kGroupCardSize);
        break;
    case BodyClass::E:
        appendText(out, r.text);
        break;
    case BodyClass::None:
        break;
    }
    return out;
}

std::optional<TMessageRecords> parseBody(QByteArrayView body)
{
    // The header's own first four bytes give its length on the wire.
    const auto l = recordLength(body, 0);
    if (!l)
        return std::nullopt;
    TMessageRecords r;
    copyRecord(r.header, body, 0, *l);
    // The next record starts after the header's declared length, not after 88 bytes, so a longer
    // header from a peer is stepped over whole.
    const qint64 at = *l;
    switch (bodyClass(r.type())) {
    case BodyClass::None:
        return std::nullopt;
    case BodyClass::A:
    case BodyClass::B: {
        // Class A requires a text; class B accepts an absent or non-positive count as an empty
        // text.
        const bool a = bodyClass(r.type()) == BodyClass::A;
        const auto l2 = recordLength(body, at);
        if (!l2)
            return std::nullopt;
        copyRecord(a ? r.fontBlock : r.userCard, body, at, *l2);
        // The text count sits right after the second record's declared length.
        if (!readText(body, at + *l2, a ? TextRule::Required : TextRule::Optional, r.text))
            return std::nullopt;
        return r;
    }
    case BodyClass::C:
        // Class C reads nothing more. Here, as in every class, bytes after the last expected
        // record are not examined.
        return r;
    case BodyClass::D: {
        const auto l2 = recordLength(body, at);
        if (!l2)
            return std::nullopt;
        copyRecord(r.groupCard, body, at, *l2);
        return r;
    }
    case BodyClass::E:
        if (!readText(body, at, TextRule::Required, r.text))
            return std::nullopt;
        return r;
    }
    // Every enumerator returns inside the switch; this covers a value outside the enum.
    return std::nullopt;
}

} // namespace qor::transport
