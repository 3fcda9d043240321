// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/transferhead.h"

#include "common/gbk.h"
#include "common/wire.h"

#include <cstring>

namespace qor {

namespace {
// Byte offsets of the fields within the 280-byte head. Bytes 2 to 7 sit between Cmd and Size and
// stay zero on encode. Name's length byte is at 24 and its text runs from 25 to 279, so 1 + 255
// bytes fill the head exactly.
constexpr int kOffMark = 0;
constexpr int kOffCmd = 1;
constexpr int kOffSize = 8;
constexpr int kOffPurpose = 16;
constexpr int kOffContext = 20;
constexpr int kOffName = 24;
} // namespace

QString TTransferHead::name() const
{
    // left() keeps a Name longer than 255 bytes from showing bytes that would never travel.
    return fromGbk(Name.left(kNameBytes));
}

void TTransferHead::setName(const QString &text)
{
    Name = toGbkCut(text, kNameBytes);
}

QByteArray encodeTransferHead(const TTransferHead &head)
{
    QByteArray out(TTransferHead::kSize, '\0');
    char *p = out.data();
    p[kOffMark] = head.Mark;
    p[kOffCmd] = char(head.Cmd);
    wire::writeI64(p + kOffSize, head.Size);
    wire::writeI32(p + kOffPurpose, head.Purpose);
    wire::writeI32(p + kOffContext, head.Context);
    // Name is clamped so its length fits one unsigned byte: a 300-byte Name sends only its first
    // 255 and writes 255 as its length.
    const int len = int(qMin<qsizetype>(head.Name.size(), TTransferHead::kNameBytes));
    p[kOffName] = char(quint8(len));
    if (len > 0)
        std::memcpy(p + kOffName + 1, head.Name.constData(), size_t(len));
    return out;
}

std::optional<TTransferHead> decodeTransferHead(QByteArrayView bytes)
{
    if (bytes.size() != TTransferHead::kSize)
        return std::nullopt;
    const char *p = bytes.data();
    TTransferHead h;
    h.Mark = p[kOffMark];
    h.Cmd = quint8(p[kOffCmd]);
    h.Size = wire::readI64(bytes, kOffSize);
    h.Purpose = wire::readI32(bytes, kOffPurpose);
    h.Context = wire::readI32(bytes, kOffContext);
    // The length byte is read unsigned, so it is at most 255, and p + 25 + 255 ends at byte 280,
    // inside the size checked above.
    const int len = quint8(p[kOffName]);
    h.Name = QByteArray(p + kOffName + 1, len);
    return h;
}

} // namespace qor
