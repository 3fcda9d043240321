// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/tdatetime.h"

#include <QString>
#include <QtGlobal>

namespace qor {

// The in-memory forms of the fixed records peers exchange. Field names are
// the record's (and the store's column) names; the byte layouts live with the
// peer protocol.

// Chat font of a message.
struct TFontBlock {
    qint32 colour = 0;   // Windows colour value, red in the low byte
    qint32 height = -12; // negative: character height in pixels
    qint32 size = 9;     // points
    quint8 charset = 134;
    quint8 pitch = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString name = QStringLiteral("宋体");

    // 1 bold + 2 italic + 4 underline + 8 strike-out
    int style() const { return (bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0) | (strikeOut ? 8 : 0); }
    void setStyle(int bits)
    {
        bold = bits & 1;
        italic = bits & 2;
        underline = bits & 4;
        strikeOut = bits & 8;
    }
    static TFontBlock defaultBlock() { return TFontBlock(); }
    bool operator==(const TFontBlock &) const = default;
};

// A user's card: who a peer is and how to reach it.
struct TUserCard {
    QString UserName;
    QString UserMac;
    QString UserIP;
    QString UserHead;
    QString UserInHead;
    QString UserPhoto;
    QString UserPCName;
    QString UserGroup;
    QString UserHomePhone;
    QString UserOfficePhoto;
    QString UserSim;
    QString UserFax;
    QString UserMail;
    TDateTime UserBirthday;
    qint32 UserGender = -1; // 0 female, 1 male, -1 not set
    qint32 UserLike = 0;
    qint32 status = 1; // 1 online, 2 away, 3 busy, 4 working, 5 invisible
    QString UserSign;
    QString UserP2PIP;
    qint32 UserP2PPort = 0;
    bool operator==(const TUserCard &) const = default;
};

// A chat group's card.
struct TGroupCard {
    QString GroupID;
    QString GroupName;
    QString GroupNote;
    QString GroupMemo;
    TDateTime CreateDate;
    TDateTime EditDate;
    QString EditName;
    QString EditComputer;
    QString CreateComputer;
    QString CreateName;
    QString GroupOwnPWD;
    QString GroupAdminPWD;
    bool operator==(const TGroupCard &) const = default;
};

} // namespace qor
