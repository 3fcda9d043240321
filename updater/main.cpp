// SPDX-License-Identifier: GPL-3.0-or-later
// UpdateQor: waits for Qor to end, fetches and checks the signed package, runs it and starts Qor again.
#include "updaterapp.h"

#include "common/programinfo.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

// The version the client reads from this file (without running it) to decide whether to rewrite it.
extern "C" __attribute__((used)) const char kQorFileVersion[] = "QorFileVersion=" QOR_UPDATER_VERSION;

int main(int argc, char **argv)
{
    // The package's version, and the updater's own (the one the client compares, read from the marker).
    const char *const help =
        "Usage: UpdateQor MODE BASE PACKAGE WAITFOR START\n"
        "The updater of a portable Qor install, started by Qor: waits until Qor has ended, downloads the\n"
        "signed update package into QorData/Update, checks its signature, runs it and starts Qor again.\n"
        "\n"
        "  -h, --help     show this text and end\n"
        "  -v, --version  show the version and end";
    if (const int rc = qor::answerVersionOrHelp(
            argc, argv, "UpdateQor " QOR_OWN_VERSION " (updater " QOR_UPDATER_VERSION ")", help);
        rc >= 0)
        return rc;
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Qor更新中......"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return qor::RunUpdater(args, QCoreApplication::applicationDirPath());
}
