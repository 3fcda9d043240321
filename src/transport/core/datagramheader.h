// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace qor::transport {

constexpr int kDatagramHeaderSize = 40;
constexpr int kFragmentSize = 1200;
constexpr qint32 kKindNetwork = 201;
constexpr qint32 kKindRelayed = 202;

// The 40-byte header in front of every datagram's payload.
struct TDatagramHeader {
    quint8 Mark1 = '*';
    quint8 Mark2 = '&';
    qint32 Kind = kKindNetwork;
    quint8 Transform = 0;
    quint8 Compressed = 0;
    qint32 MessageId = 0;
    quint16 FragmentIndex = 1;
    quint16 FragmentCount = 1;
    quint16 FragmentLength = 0;

    bool operator==(const TDatagramHeader &) const = default;
};

// Writes the header's 40 bytes at out (reserved bytes zero).
void writeDatagramHeader(const TDatagramHeader &h, char *out);
QByteArray encodeDatagramHeader(const TDatagramHeader &h);
// Reads the fields of the first 40 bytes; fails only on a short buffer.
std::optional<TDatagramHeader> decodeDatagramHeader(QByteArrayView bytes);

// A datagram that passed the receiver's acceptance rules: its header and the
// FragmentLength payload bytes that follow it (a view into the datagram).
struct AcceptedDatagram {
    TDatagramHeader header;
    QByteArrayView payload;
};

// Length, marks and FragmentLength checks; trailing bytes are ignored.
std::optional<AcceptedDatagram> acceptDatagram(QByteArrayView datagram);

} // namespace qor::transport
