// Qor: the office messenger's main program.
#include "app/firewall.h"
#include "app/singleinstance.h"
#include "common/datafolders.h"
#include "conversations/ui/msgdlg.h"
#include "shell/core/dbupdate.h"
#include "shell/core/dmoperate.h"
#include "shell/ui/mainwindow.h"

#include <QApplication>
#include <QSessionManager>

using namespace qor;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qor"));
    QApplication::setApplicationDisplayName(kApplicationTitle);
    QApplication::setQuitOnLastWindowClosed(false); // hidden to the tray is still running

    TSingleInstance instance(dataRoot());
    if (instance.notifyRunning())
        return 0;
    if (!instance.listen() && instance.notifyRunning())
        return 0; // another copy started at the same moment

    registerWithFirewall();

    TDMOperate dm;
    PrepareDataFolder();
    TDbUpdate update(dm);
    if (!update.UpgradeDatabase(paths::databaseFile())) {
        ShowMessageBox(QStringLiteral("数据库更新失败，程序即将退出！"), QStringLiteral("提示"), IconInformation,
                       ButtonsOk);
        return 1;
    }

    TfrmAO frmAO(dm, TfrmAOOptions::fromEnvironment());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/qor.png")));
    if (frmAO.terminateRequested())
        return 1;
    QObject::connect(&instance, &TSingleInstance::showRequested, &frmAO, &TfrmAO::nShowFrmClick);
    QObject::connect(&frmAO, &TfrmAO::quitRequested, &app, &QApplication::quit, Qt::QueuedConnection);
    // The end of the session: no questions, no offline message.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &frmAO, [&](QSessionManager &) { frmAO.EndSession(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &frmAO, &TfrmAO::FormDestroy);
    frmAO.show();
    return app.exec();
}
