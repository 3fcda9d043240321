// Qor: the office messenger's main program.
#include "app/firewall.h"
#include "app/singleinstance.h"
#include "app/startup.h"
#include "common/datafolders.h"
#include "common/quitsignals.h"
#include "shell/ui/mainwindow.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "widgets/msgdlg.h"

#include <QApplication>
#include <QSessionManager>

using namespace qor;

// The program's version, readable from the file without running it.
extern "C" __attribute__((used)) const char kQorFileVersion[] = "QorFileVersion=" QOR_OWN_VERSION;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qor"));
    QApplication::setApplicationDisplayName(kApplicationTitle);
    QApplication::setQuitOnLastWindowClosed(false); // hidden to the tray is still running
    // A logout or `kill` ends Qor as "退出" does, so colleagues see it go offline; a signal
    // that comes while the session opens waits in the pipe for the event loop.
    TQuitSignals quitSignals;

    TSingleInstance instance(dataRoot());
    if (instance.notifyRunning())
        return 0;
    if (!instance.listen() && instance.notifyRunning())
        return 0; // another copy started at the same moment

    registerWithFirewall();

    TQorClient session;
    session.setOptions(TQorClient::Options::fromEnvironment());
    const TQorClient::Failure failure = session.open();
    if (failure != TQorClient::Failure::None) {
        ShowMessageBox(TQorClient::failureText(failure), QStringLiteral("提示"), IconInformation, ButtonsOk);
        return 1;
    }

    TfrmAO frmAO(session, TfrmAOOptions{QCoreApplication::applicationFilePath()});
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/qor.png")));
    if (!StartQor(session, frmAO))
        return 1;
    QObject::connect(&instance, &TSingleInstance::showRequested, &frmAO, &TfrmAO::nShowFrmClick);
    QObject::connect(&frmAO, &TfrmAO::quitRequested, &app, &QApplication::quit, Qt::QueuedConnection);
    // The end of the session: no questions, no offline message.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &frmAO, [&](QSessionManager &) { frmAO.EndSession(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &frmAO, &TfrmAO::FormDestroy);
    QObject::connect(&quitSignals, &TQuitSignals::received, &frmAO, &TfrmAO::QuitWithoutAsking);
    frmAO.show();
    return app.exec();
}
