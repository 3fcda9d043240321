// SPDX-License-Identifier: GPL-3.0-or-later
// Qor: the office messenger's main program.
#include "app/firewall.h"
#include "app/singleinstance.h"
#include "app/startup.h"
#include "common/datafolders.h"
#include "common/programinfo.h"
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

namespace {
const char kHelp[] =
    "Usage: Qor [Qt options]\n"
    "Qor, the office messenger: finds colleagues on the local network, chats, sends files and keeps every\n"
    "conversation in a local encrypted store. One copy runs per data root; starting it again shows the\n"
    "running one.\n"
    "\n"
    "Data root: $QOR_HOME when set, else the program's folder when it holds Qor.portable (or Qor.INI),\n"
    "else $XDG_DATA_HOME/qor.\n"
    "\n"
    "  -h, --help     show this text and end\n"
    "  -v, --version  show the version and end";
} // namespace

int main(int argc, char **argv)
{
    if (const int rc = answerVersionOrHelp(argc, argv, "Qor " QOR_OWN_VERSION, kHelp); rc >= 0)
        return rc;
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
