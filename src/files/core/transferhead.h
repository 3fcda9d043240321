// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace qor {

// The one framing unit of the file protocol: 280 bytes, little-endian.
//   0 Mark (1) | 1 Cmd (1) | 2 padding (6) | 8 Size (8, signed) | 16 Purpose (4)
//   20 Context (4) | 24 Name: length byte + 255 bytes of GBK text
struct TTransferHead {
    static constexpr int kSize = 280;
    static constexpr int kNameBytes = 255;
    static constexpr char kMark = '*';

    // Request codes (client to server).
    enum : quint8 { cmdSendFile = 1, cmdSendFolder = 2 };
    // Reply codes (server to client).
    enum : quint8 { cmdFile = 1, cmdFolder = 2, cmdOver = 3, cmdTotal = 4 };

    char Mark = kMark;
    quint8 Cmd = 0;
    qint64 Size = 0;
    qint32 Purpose = 0;
    qint32 Context = 0;
    QByteArray Name; // GBK bytes; only the first 255 travel

    // Name as text, and set from text cut to 255 bytes on a character boundary.
    QString name() const;
    void setName(const QString &text);

    bool operator==(const TTransferHead &) const = default;
};

// Serialises field by field; padding and the unused tail of Name are zero.
QByteArray encodeTransferHead(const TTransferHead &head);
// Exactly 280 bytes in; nullopt otherwise. Padding and the bytes of Name
// beyond its length are ignored. Mark is reported, not checked.
std::optional<TTransferHead> decodeTransferHead(QByteArrayView bytes);

// Purpose numbers requesters use.
enum : qint32 {
    purposeChatFile = 0,
    purposeChatPicture = 1,
    purposeHeadImage = 2,
    purposePhoto = 3,
    purposeSharedFile = 10,
    purposeUpdatePackage = 99,
};

} // namespace qor
