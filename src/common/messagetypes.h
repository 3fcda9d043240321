// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// One vocabulary for the wire, used by the transport and the peer protocol.
namespace qor {

// Message types carried in TMsgHeader::type, listed once with their names:
// QOR_MESSAGE_TYPES(X) calls X(Name, code) for each. Codes 0, 15, 16 and above
// 22 are never sent and are ignored on receipt.
#define QOR_MESSAGE_TYPES(X)                                                                                           \
    X(Chat, 1)                                                                                                         \
    X(FileOffer, 2)                                                                                                    \
    X(Online, 3)                                                                                                       \
    X(Offline, 4)                                                                                                      \
    X(PresenceQuery, 5)                                                                                                \
    X(UserInfo, 6)                                                                                                     \
    X(Shake, 7)                                                                                                        \
    X(GroupInvite, 8)                                                                                                  \
    X(GroupJoined, 9)                                                                                                  \
    X(GroupMember, 10)                                                                                                 \
    X(GroupUpdate, 11)                                                                                                 \
    X(GroupLeave, 12)                                                                                                  \
    X(GroupLeft, 13)                                                                                                   \
    X(GroupChat, 14)                                                                                                   \
    X(ShareQuery, 17)                                                                                                  \
    X(ShareList, 18)                                                                                                   \
    X(FileRefuse, 19)                                                                                                  \
    X(Ack, 20)                                                                                                         \
    X(GroupListQuery, 21)                                                                                              \
    X(GroupList, 22)

enum : quint16 {
#define QOR_MESSAGE_TYPE_CODE(name, code) mt##name = code,
    QOR_MESSAGE_TYPES(QOR_MESSAGE_TYPE_CODE)
#undef QOR_MESSAGE_TYPE_CODE
};

// The type's name for logs ("GroupUpdate"), or "unknown" for a code never sent.
constexpr const char *messageTypeName(int type)
{
    switch (type) {
#define QOR_MESSAGE_TYPE_NAME(name, code)                                                                              \
    case code:                                                                                                         \
        return #name;
        QOR_MESSAGE_TYPES(QOR_MESSAGE_TYPE_NAME)
#undef QOR_MESSAGE_TYPE_NAME
    }
    return "unknown";
}

// Types the engine waits an acknowledgement for.
constexpr bool awaitsAcknowledgement(int type)
{
    return type == mtChat || type == mtFileOffer;
}

// Sizes of the fixed records on the wire; each record's first int32 holds it.
constexpr int kMsgHeaderSize = 88;
constexpr int kFontBlockSize = 56;
constexpr int kUserCardSize = 488;
constexpr int kGroupCardSize = 376;

} // namespace qor
