// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <optional>

namespace qor::transport {

// Largest body the format can carry: its length travels as a u16.
constexpr int kMaxBodySize = 65535;
// Largest encoded payload a valid message can have: the u16 length plus the
// worst-case zlib stream of the largest body.
int maxEncodedPayloadSize();
// Fragments that payload needs; a higher FragmentCount is never valid.
int maxFragmentCount();

// Payload encoding (Transform 0; Compressed 0 stored, 1 u16 length + zlib
// stream at best compression). Keeps one deflate and one inflate stream and
// resets them per message: per-message stream set-up costs more than the
// compression of a chat line. Not thread-safe; one codec per thread.
class PayloadCodec {
public:
    PayloadCodec();
    ~PayloadCodec();
    PayloadCodec(const PayloadCodec &) = delete;
    PayloadCodec &operator=(const PayloadCodec &) = delete;

    // Fails for an undefined Transform/Compressed or a body above 65535 bytes.
    std::optional<QByteArray> encode(QByteArrayView body, quint8 transform, quint8 compressed);
    // Never produces more than the declared length; a stream that ends short
    // of it, or does not inflate, fails.
    std::optional<QByteArray> decode(QByteArrayView payload, quint8 transform, quint8 compressed);
    // As decode, without a copy: a stored payload comes back as itself, an
    // inflated one in a buffer the codec reuses (valid until its next call).
    std::optional<QByteArrayView> decodeView(QByteArrayView payload, quint8 transform, quint8 compressed);

private:
    bool inflateTo(QByteArrayView stream, char *out, int declared);

    struct Streams;
    std::unique_ptr<Streams> m_z;
    QByteArray m_scratch;
};

} // namespace qor::transport
