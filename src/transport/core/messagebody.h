// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/messagetypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace qor::transport {

using qor::kFontBlockSize;
using qor::kGroupCardSize;
using qor::kMsgHeaderSize;
using qor::kUserCardSize;

// Which records follow the message header, by message type.
enum class BodyClass {
    None, // type 0 and above 22: never built nor accepted
    A,    // font block, text
    B,    // user card, text (may be empty)
    C,    // nothing
    D,    // group card
    E,    // text
};
BodyClass bodyClass(int messageType);

// The records of one message. The fixed records are opaque blocks here; a
// block the message type does not carry is zero-filled. The text holds the
// GBK bytes as they travel.
// Zero-filled records share one buffer each until written.
const QByteArray &zeroRecord(int size);

struct TMessageRecords {
    QByteArray header = zeroRecord(kMsgHeaderSize);
    QByteArray fontBlock = zeroRecord(kFontBlockSize);
    QByteArray userCard = zeroRecord(kUserCardSize);
    QByteArray groupCard = zeroRecord(kGroupCardSize);
    QByteArray text;

    quint16 type() const;
    bool operator==(const TMessageRecords &) const = default;
};

// The body for the header's message type: every fixed record written at its
// full size with its length field set to that size, and the text's count
// always written when the class carries a text. No body for type 0 or > 22.
std::optional<QByteArray> buildBody(const TMessageRecords &records);

// Reads a body; records are located through the lengths in front of them
// and copied up to this client's record size. Any malformed length fails.
std::optional<TMessageRecords> parseBody(QByteArrayView body);

} // namespace qor::transport
