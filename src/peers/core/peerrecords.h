// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/messagetypes.h"
#include "common/records.h"
#include "common/tdatetime.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace qor {

// True for the codes listed above.
bool isKnownMessageType(int type);

// Byte limits of the short strings that the in-memory records do not state.
constexpr int kNameBytes = 20;     // sender name, keys, most card fields
constexpr int kPCNameBytes = 40;   // UserPCName, UserMail, computer names
constexpr int kSignBytes = 80;     // UserSign, GroupNote, GroupMemo
constexpr int kPasswordBytes = 10; // GroupOwnPWD, GroupAdminPWD
constexpr int kFontNameBytes = 32;

// The header every peer message starts with.
struct TMsgHeader {
    quint16 type = 0;
    QString senderName; // display name of the sender
    TDateTime sendTime; // when the header was built
    QString senderKey;  // MAC key of the sender
    QString extraKey;   // GroupID for the group types, else empty
    bool operator==(const TMsgHeader &) const = default;
};

// Builds a header; the sender key is normally the own MAC key, but the
// rendezvous relay builds headers on behalf of remote users.
TMsgHeader buildMsgHeader(quint16 type, const QString &senderName, const QString &senderKey,
                          const QString &extraKey = QString(), TDateTime sendTime = TDateTime::now());

// Encoders give exactly the record size with the length field set, every
// short string cut to its limit on a character boundary, padding zero.
// Decoders read the first record-size bytes of the view (the length field is
// not trusted) and fail only when the view is shorter than the record.
QByteArray encodeMsgHeader(const TMsgHeader &header);
std::optional<TMsgHeader> decodeMsgHeader(QByteArrayView bytes);

QByteArray encodeFontBlock(const TFontBlock &font);
std::optional<TFontBlock> decodeFontBlock(QByteArrayView bytes);

QByteArray encodeUserCard(const TUserCard &card);
std::optional<TUserCard> decodeUserCard(QByteArrayView bytes);

QByteArray encodeGroupCard(const TGroupCard &card);
std::optional<TGroupCard> decodeGroupCard(QByteArrayView bytes);

} // namespace qor
