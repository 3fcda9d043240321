// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace qor {

// The updater program after QApplication exists: one instance at a time
// ("升级程序已启动！" for a second one), then TForm1 runs the update flow in
// folder (the updater's own folder, where the package lands) with the public
// key of the client's Qor.INI two folders up. Returns the exit code.
int RunUpdater(const QStringList &args, const QString &folder, const QString &lockFile = QString());

// The public key packages must be signed with, for an updater in folder
// (<data root>/QorData/Update): "PublicKey" of section "Update" in <data root>/Qor.INI.
QString UpdaterPublicKey(const QString &folder);

} // namespace qor
