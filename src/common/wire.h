// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QtEndian>
#include <bit>

// Little-endian fields at explicit offsets, as every record on the wire is
// written; callers check bounds first.
namespace qor::wire {

inline quint16 readU16(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.data() + at);
}
inline qint32 readI32(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<qint32>(b.data() + at);
}
inline qint64 readI64(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<qint64>(b.data() + at);
}
inline double readF64(QByteArrayView b, qsizetype at)
{
    return std::bit_cast<double>(qFromLittleEndian<quint64>(b.data() + at));
}

inline void writeU16(char *p, quint16 v)
{
    qToLittleEndian<quint16>(v, p);
}
inline void writeI32(char *p, qint32 v)
{
    qToLittleEndian<qint32>(v, p);
}
inline void writeI64(char *p, qint64 v)
{
    qToLittleEndian<qint64>(v, p);
}
inline void writeF64(char *p, double v)
{
    qToLittleEndian<quint64>(std::bit_cast<quint64>(v), p);
}

} // namespace qor::wire
