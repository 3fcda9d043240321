#pragma once

#include <QtGlobal>

// One vocabulary for the wire, used by the transport and the peer protocol.
namespace qor {

// Message types carried in TMsgHeader::type. Codes 0, 15, 16 and above 22 are
// never sent and are ignored on receipt.
enum : quint16 {
    mtChat = 1,
    mtFileOffer = 2,
    mtOnline = 3,
    mtOffline = 4,
    mtPresenceQuery = 5,
    mtUserInfo = 6,
    mtShake = 7,
    mtGroupInvite = 8,
    mtGroupJoined = 9,
    mtGroupMember = 10,
    mtGroupUpdate = 11,
    mtGroupLeave = 12,
    mtGroupLeft = 13,
    mtGroupChat = 14,
    mtShareQuery = 17,
    mtShareList = 18,
    mtFileRefuse = 19,
    mtAck = 20,
    mtGroupListQuery = 21,
    mtGroupList = 22,
};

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
