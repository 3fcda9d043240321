// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/fragmenter.h"

namespace qor::transport {

namespace {
constexpr qsizetype kMaxUdpPayload = 65507;

// The header is copied from base, the marks are forced and the fragment fields are set for this
// part. A part is at most 1200 bytes, or a broadcast payload capped at 65467, so FragmentLength
// fits its u16.
QByteArray datagram(const TDatagramHeader &base, quint16 index, quint16 count, QByteArrayView part)
{
    TDatagramHeader h = base;
    h.Mark1 = '*';
    h.Mark2 = '&';
    h.FragmentIndex = index;
    h.FragmentCount = count;
    h.FragmentLength = quint16(part.size());
    QByteArray out(kDatagramHeaderSize + part.size(), Qt::Uninitialized);
    writeDatagramHeader(h, out.data());
    std::memcpy(out.data() + kDatagramHeaderSize, part.data(), size_t(part.size()));
    return out;
}
} // namespace

bool isBroadcastTarget(QStringView address)
{
    return address.endsWith(u"255");
}

QList<QByteArray> splitPayload(QByteArrayView payload, const TDatagramHeader &base, bool broadcast)
{
    QList<QByteArray> out;
    if (payload.isEmpty())
        return out;
    if (broadcast) {
        // 65507 is the largest IPv4 UDP payload. A broadcast whose payload plus the 40-byte header
        // exceeds it yields an empty list.
        if (payload.size() + kDatagramHeaderSize <= kMaxUdpPayload)
            out.append(datagram(base, 1, 1, payload));
        return out;
    }
    // This is a ceiling division: a 2500-byte payload gives (2500 + 1199) / 1200 = 3 fragments, of
    // 1200, 1200 and 100 bytes.
    const qsizetype count = (payload.size() + kFragmentSize - 1) / kFragmentSize;
    // FragmentCount travels as a u16, so a payload needing more than 65535 fragments yields
    // nothing rather than a wrapped count.
    if (count > 0xFFFF)
        return out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype from = i * kFragmentSize;
        // Indices are 1-based, and the last slice is shortened to the bytes that remain.
        out.append(datagram(base, quint16(i + 1), quint16(count),
                            payload.sliced(from, qMin<qsizetype>(kFragmentSize, payload.size() - from))));
    }
    return out;
}

} // namespace qor::transport
