// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The few fields of the 88-byte message header that the delivery engine reads
// or writes itself; the rest of the record belongs to the peer protocol.
namespace qor::transport::msgheader {

constexpr int kTypeOffset = 4;
constexpr int kSendTimeOffset = 32;
constexpr int kSenderKeyOffset = 40;
constexpr int kSenderKeyMax = 20;

quint16 type(QByteArrayView header);
void setType(QByteArray &header, quint16 type);
void setSendTime(QByteArray &header, double days);
// The short string at offset 40: length byte, then at most 20 bytes.
QByteArray senderKey(QByteArrayView header);
void setSenderKey(QByteArray &header, QByteArrayView key);

} // namespace qor::transport::msgheader
