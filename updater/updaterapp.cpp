// SPDX-License-Identifier: GPL-3.0-or-later
#include "updaterapp.h"

#include "instanceguard.h"
#include "tform1.h"

#include "update/core/updatesettings.h"
#include "widgets/msgdlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

namespace qor {

QString UpdaterPublicKey(const QString &folder)
{
    // For example, folder /data/QorData/Update gives /data/Qor.INI.
    const QString ini = QDir::cleanPath(QDir(folder).absoluteFilePath(QStringLiteral("../../Qor.INI")));
    return ReadUpdateSettings(ini).publicKey;
}

int RunUpdater(const QStringList &args, const QString &folder, const QString &lockFile)
{
    // The guard lives until this function returns, so the lock is held for the whole update.
    TUpdaterInstance instance(lockFile);
    if (!instance.acquire()) {
        ShowMessageBox(QStringLiteral("升级程序已启动！"), QStringLiteral("提示"), IconInformation, ButtonsOk);
        return 0;
    }
    TForm1 form(args, folder, UpdaterPublicKey(folder));
    QEventLoop loop;
    // The queued connection lets end() return before the loop quits.
    QObject::connect(&form, &TForm1::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    form.show();
    loop.exec();
    return 0;
}

} // namespace qor
