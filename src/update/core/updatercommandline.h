// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace qor {

// The five arguments the client starts the updater with: "1", the base
// address ending in '/', the package name, the program to wait for, and the
// program to start when done (exeFileName below the program's folder, or the
// program itself when exeFileName is blank).
QStringList UpdaterArguments(const QString &baseAddress, const QString &updateFileName, const QString &ownProgram,
                             const QString &exeFileName);

// The arguments as the updater reads them.
struct TUpdaterArgs {
    int mode = 0;        // 1 HTTP, 2 a LAN peer's file server
    QString address;     // mode 1: base address; mode 2: the peer's address
    QString packageName; // mode 1: package name; mode 2: the path on the peer
    quint16 port = 0;    // mode 2
    QString waitFor;
    QString restart;
    bool valid = false; // false: the updater closes without a word
};

TUpdaterArgs ParseUpdaterArgs(const QStringList &args); // without the program name

// "http://" + server + the fixed folder on the update server, ending in '/'.
QString UpdateBaseAddress(const QString &server);
QString UpdateListAddress(const QString &server);

} // namespace qor
