// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/payloadcodec.h"

#include "common/wire.h"
#include "transport/core/datagramheader.h"

#include <zlib.h>

namespace qor::transport {

int maxEncodedPayloadSize()
{
    // The value is computed once: the 2-byte length prefix plus zlib's worst-case compressed size
    // for a 65535-byte body.
    static const int n = 2 + int(compressBound(kMaxBodySize));
    return n;
}

int maxFragmentCount()
{
    // This is a ceiling division of that size by the 1200-byte fragment size.
    return (maxEncodedPayloadSize() + kFragmentSize - 1) / kFragmentSize;
}

// Each direction gets its own stream. The flags record whether setup succeeded, so encode and
// decode fail rather than touch an unset stream, and the destructor ends only what was started.
struct PayloadCodec::Streams {
    z_stream def{};
    z_stream inf{};
    bool defOk = false;
    bool infOk = false;
};

PayloadCodec::PayloadCodec() : m_z(std::make_unique<Streams>())
{
    m_z->defOk = deflateInit(&m_z->def, Z_BEST_COMPRESSION) == Z_OK;
    m_z->infOk = inflateInit(&m_z->inf) == Z_OK;
}

PayloadCodec::~PayloadCodec()
{
    if (m_z->defOk)
        deflateEnd(&m_z->def);
    if (m_z->infOk)
        inflateEnd(&m_z->inf);
}

std::optional<QByteArray> PayloadCodec::encode(QByteArrayView body, quint8 transform, quint8 compressed)
{
    if (transform != 0 || compressed > 1 || body.size() > kMaxBodySize)
        return std::nullopt;
    if (compressed == 0)
        return body.toByteArray();
    // Resetting reuses the stream's allocations. If setup failed, every compressed encode fails
    // here.
    if (!m_z->defOk || deflateReset(&m_z->def) != Z_OK)
        return std::nullopt;
    // deflateBound covers the whole input, so a single Z_FINISH call has room. The prefix holds
    // the uncompressed length, which fits a u16 because bodies above 65535 are refused above.
    QByteArray out(2 + qsizetype(deflateBound(&m_z->def, uLong(body.size()))), Qt::Uninitialized);
    wire::writeU16(out.data(), quint16(body.size()));
    z_stream &z = m_z->def;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data() + 2);
    z.avail_out = uInt(out.size() - 2);
    // Anything short of Z_STREAM_END means the stream did not finish, and nothing partial is
    // returned.
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        return std::nullopt;
    // total_out restarts at the reset, so it is this message's compressed size.
    out.truncate(2 + qsizetype(z.total_out));
    return out;
}

bool PayloadCodec::inflateTo(QByteArrayView stream, char *out, int declared)
{
    if (!m_z->infOk || inflateReset(&m_z->inf) != Z_OK)
        return false;
    z_stream &z = m_z->inf;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.data()));
    z.avail_in = uInt(stream.size());
    // The output buffer is exactly the declared length: inflate cannot write
    // past it whatever the stream claims.
    z.next_out = reinterpret_cast<Bytef *>(out);
    z.avail_out = uInt(declared);
    // With a declared length of 0, inflate is not called. rc is Z_BUF_ERROR and avail_out is
    // already 0, so the result is true with an empty body and the stream is not read.
    const int rc = declared == 0 ? Z_BUF_ERROR : inflate(&z, Z_FINISH);
    // Examples with declared 10: a stream inflating to 8 bytes ends with avail_out 2 and fails.
    // One inflating to 12 fills the buffer with rc Z_OK or Z_BUF_ERROR, and its first 10 bytes are
    // kept.
    const bool full = z.avail_out == 0;
    // Z_STREAM_END: the stream ended exactly at (or before) the declared
    // length; Z_BUF_ERROR/Z_OK with a full buffer: more data than declared,
    // of which the first L bytes are the body.
    return rc == Z_STREAM_END ? full : full && (rc == Z_OK || rc == Z_BUF_ERROR);
}

std::optional<QByteArray> PayloadCodec::decode(QByteArrayView payload, quint8 transform, quint8 compressed)
{
    if (transform != 0 || compressed > 1)
        return std::nullopt;
    if (compressed == 0)
        return payload.toByteArray();
    // A compressed payload must hold at least its 2-byte length prefix.
    if (payload.size() < 2)
        return std::nullopt;
    // The declared length ranges from 0 to 65535. The output is allocated at exactly that size and
    // never grown.
    const int declared = wire::readU16(payload, 0);
    QByteArray out(declared, Qt::Uninitialized);
    if (!inflateTo(payload.sliced(2), out.data(), declared))
        return std::nullopt;
    return out;
}

std::optional<QByteArrayView> PayloadCodec::decodeView(QByteArrayView payload, quint8 transform, quint8 compressed)
{
    if (transform != 0 || compressed > 1)
        return std::nullopt;
    // A stored payload comes back as the caller's own view, so it lives only as long as the
    // caller's datagram.
    if (compressed == 0)
        return payload;
    if (payload.size() < 2)
        return std::nullopt;
    const int declared = wire::readU16(payload, 0);
    // Never shared, so resizing within its capacity does not reallocate.
    m_scratch.resize(declared);
    if (!inflateTo(payload.sliced(2), m_scratch.data(), declared))
        return std::nullopt;
    // The view points into m_scratch, so the next decodeView that inflates overwrites or resizes
    // it.
    return QByteArrayView(m_scratch.constData(), declared);
}

} // namespace qor::transport
