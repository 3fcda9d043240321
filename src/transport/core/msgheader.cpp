// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/msgheader.h"

#include "common/wire.h"
#include "transport/core/messagebody.h"

namespace qor::transport::msgheader {

namespace {
void ensureSize(QByteArray &header)
{
    // A short header is grown with zeros to 88 bytes so the setters can write at fixed offsets. A
    // longer header is left at its length.
    if (header.size() < kMsgHeaderSize)
        header.append(QByteArray(kMsgHeaderSize - header.size(), '\0'));
}
} // namespace

quint16 type(QByteArrayView header)
{
    // A header too short to hold the field reads as type 0, which bodyClass maps to None.
    return header.size() >= kTypeOffset + 2 ? wire::readU16(header, kTypeOffset) : 0;
}

void setType(QByteArray &header, quint16 t)
{
    ensureSize(header);
    wire::writeU16(header.data() + kTypeOffset, t);
}

void setSendTime(QByteArray &header, double days)
{
    ensureSize(header);
    wire::writeF64(header.data() + kSendTimeOffset, days);
}

QByteArray senderKey(QByteArrayView header)
{
    if (header.size() <= kSenderKeyOffset)
        return QByteArray();
    // The length byte is capped at 20 and at the bytes present. A byte of 255 in an 88-byte header
    // gives 20 bytes; a byte of 10 in a 45-byte header gives 45 - 40 - 1 = 4.
    const int n = qMin<int>(quint8(header[kSenderKeyOffset]), kSenderKeyMax);
    const qsizetype avail = header.size() - kSenderKeyOffset - 1;
    return header.sliced(kSenderKeyOffset + 1, qMin<qsizetype>(n, avail)).toByteArray();
}

void setSenderKey(QByteArray &header, QByteArrayView key)
{
    ensureSize(header);
    const int n = int(qMin<qsizetype>(key.size(), kSenderKeyMax));
    char *p = header.data() + kSenderKeyOffset;
    // All 21 bytes of the short string are cleared first, so no tail of a longer earlier key
    // survives. A key over 20 bytes is cut to 20.
    std::memset(p, 0, kSenderKeyMax + 1);
    p[0] = char(n);
    std::memcpy(p + 1, key.data(), size_t(n));
}

} // namespace qor::transport::msgheader
