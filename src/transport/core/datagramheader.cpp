// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/datagramheader.h"

#include "common/wire.h"

namespace qor::transport {

void writeDatagramHeader(const TDatagramHeader &h, char *out)
{
    // Zeroing first leaves the unused bytes 2 to 3, 10 to 11 and any after 22 as zero, so equal
    // headers always encode to equal bytes.
    std::memset(out, 0, kDatagramHeaderSize);
    out[0] = char(h.Mark1);
    out[1] = char(h.Mark2);
    wire::writeI32(out + 4, h.Kind);
    out[8] = char(h.Transform);
    out[9] = char(h.Compressed);
    wire::writeI32(out + 12, h.MessageId);
    wire::writeU16(out + 16, h.FragmentIndex);
    wire::writeU16(out + 18, h.FragmentCount);
    wire::writeU16(out + 20, h.FragmentLength);
}

QByteArray encodeDatagramHeader(const TDatagramHeader &h)
{
    // No initial fill is needed because writeDatagramHeader sets every byte of the header.
    QByteArray out(kDatagramHeaderSize, Qt::Uninitialized);
    writeDatagramHeader(h, out.data());
    return out;
}

std::optional<TDatagramHeader> decodeDatagramHeader(QByteArrayView b)
{
    // Input shorter than the header is rejected before any field is read; the fields come from the
    // same offsets writeDatagramHeader uses.
    if (b.size() < kDatagramHeaderSize)
        return std::nullopt;
    TDatagramHeader h;
    h.Mark1 = quint8(b[0]);
    h.Mark2 = quint8(b[1]);
    h.Kind = wire::readI32(b, 4);
    h.Transform = quint8(b[8]);
    h.Compressed = quint8(b[9]);
    h.MessageId = wire::readI32(b, 12);
    h.FragmentIndex = wire::readU16(b, 16);
    h.FragmentCount = wire::readU16(b, 18);
    h.FragmentLength = wire::readU16(b, 20);
    return h;
}

std::optional<AcceptedDatagram> acceptDatagram(QByteArrayView datagram)
{
    auto h = decodeDatagramHeader(datagram);
    // The two mark bytes must be '*' then '&'; anything else is not a datagram of this protocol.
    if (!h || h->Mark1 != '*' || h->Mark2 != '&')
        return std::nullopt;
    // The payload must hold at least FragmentLength bytes after the header: 10 bytes left with
    // FragmentLength 12 is rejected, with 8 the first 8 are taken and the rest ignored.
    if (datagram.size() - kDatagramHeaderSize < h->FragmentLength)
        return std::nullopt;
    return AcceptedDatagram{*h, datagram.sliced(kDatagramHeaderSize, h->FragmentLength)};
}

} // namespace qor::transport
