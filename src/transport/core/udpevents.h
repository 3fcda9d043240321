// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

namespace qor {

// One accepted message as OnReceive gets it. The records are copies; those
// the message type does not carry are zero-filled at their full size.
struct TUdpMessage {
    qint32 kind = 0; // datagram Kind: 201 from the network, 202 relayed
    QString sourceIp;
    quint16 sourcePort = 0;
    qint32 messageId = 0;
    QString text;
    QByteArray groupCard;
    QByteArray userCard;
    QByteArray fontBlock;
    QByteArray header;
};

// A chat or file offer that was not acknowledged in time.
struct TUdpTimeout {
    QString peerKey;
    QString text;
    QByteArray header;
};

using TUdpEvent = std::variant<TUdpMessage, TUdpTimeout>;

} // namespace qor
