#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>
#include <cstring>

// Little-endian field access at explicit offsets; callers check bounds first.
namespace qor::transport::wire {

inline qint32 readI32(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<qint32>(b.data() + at);
}
inline quint16 readU16(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.data() + at);
}
inline void writeI32(char *p, qint32 v) { qToLittleEndian<qint32>(v, p); }
inline void writeU16(char *p, quint16 v) { qToLittleEndian<quint16>(v, p); }

} // namespace qor::transport::wire
