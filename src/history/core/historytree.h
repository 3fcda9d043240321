// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/storerecords.h"

#include <QList>
#include <QString>
#include <functional>

namespace qor {

class TDMOperate;

// A conversation node of the message manager's tree.
struct THistoryNode {
    QString text; // the name; the key only when no name is known
    QString name;
    QString key; // MAC key or group ID
    bool isGroup = false;
    int image = 2; // head image of a friend
};

// A friend group with its friends, both sorted.
struct THistoryFolder {
    QString name;
    QList<THistoryNode> friends;
};

// Every known friend by friend group and every group, live or deleted, as
// the tree shows them: folders and friends sorted locale-aware (equal names
// keep the table's order), a friend listed once per folder, groups in table order.
struct THistoryTree {
    static constexpr const char *kSeparator = "----------------------";
    static QString ungrouped() { return QStringLiteral("未分组"); }
    static QString liveGroups() { return QStringLiteral("我的群"); }
    static QString deletedGroups() { return QStringLiteral("已删除的群"); }

    QList<THistoryFolder> folders;
    QList<THistoryNode> groups;
    QList<THistoryNode> deleted;

    // headOf gives a friend's head image (default: the built-in number of UserHead).
    static bool load(TDMOperate &dm, THistoryTree &out, const std::function<int(const TStoredUser &)> &headOf = {});
    // A conversation by key, or by name when no key matches; null when none.
    const THistoryNode *find(const QString &keyOrName) const;
};

} // namespace qor
