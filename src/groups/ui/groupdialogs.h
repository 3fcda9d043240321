// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace qor {

class TQorClient;

// The password dialog for a live group, then its details ("修改群资料") or its
// member list ("成员列表管理") at the level the password gives, modal over
// parent. Nothing for an unknown or dropped group or a cancelled dialog.
void ShowGroupDetails(TQorClient &session, const QString &groupId, QWidget *parent);
void ShowGroupMembers(TQorClient &session, const QString &groupId, QWidget *parent);

} // namespace qor
