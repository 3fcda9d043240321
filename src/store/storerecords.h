// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "common/tdatetime.h"

#include <QString>

namespace qor {

// The rows the store hands back, one record per kind of row. Column names
// stay inside the store.

// A peer (or the local user) as last saved.
struct TStoredUser {
    TUserCard card; // card.status keeps its default: presence is not stored
    bool isSelf = false;
    QString remark; // the local user's private remark; empty on other rows
};

struct TStoredGroup {
    TGroupCard card;
    bool dropped = false; // the local user left or deleted the group; the row is kept
    QString creatorKey;   // MAC key of the creator as first learned here; empty while unknown
};

// A conversation of the recent-contacts list, newest first.
struct TRecentContactRow {
    QString key;  // MAC key or group ID
    QString name; // user or group name
    bool isGroup = false;
};

// One row of either message log.
struct TStoredMessage {
    qint32 ID = 0; // one sequence over both logs
    QString key;   // MAC key (one-to-one) or group ID
    QString name;  // addressee (one-to-one) or group name
    QString SendName;
    QString SendIP;
    TDateTime SendDate;
    QString SendMsg; // the stored form of the content
    TFontBlock font; // colour, point size, face and style; the rest keep their defaults
    int IsRead = 0;
    int IsPicture = 0;
    int IsSend = 0;       // 0 received, 1 sent, 2 notice made by this client
    bool isGroup = false; // the row is from the group log
};

struct TStoredUpdate {
    QString version;
    QString fileName;
    TDateTime time;
    int isUpdate = 0;
    int isDelete = 0;
};

struct TStoredShortcut {
    int id = 0;
    QString path;
    QString caption;
};

// A telephone extension.
struct TStoredAgent {
    QString extension;
    QString employee;
    QString workState;
    int flag = 0;
    QString department;
};

// A phone-book entry. empId is read back by GetLinkmen; the writers take the
// number separately.
struct TLinkman {
    QString name, sex, birthday, group, subGroup, email, phones, remark;
    int flag = 0;
    int empId = 0;
};

// An entry of the local shared catalogue.
struct TStoredSharedEntry {
    int id = 0;
    QString category;
    QString sizeText;
    QString path;
};

} // namespace qor
