// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/core/updatercommandline.h"

#include <QDir>
#include <QFileInfo>

namespace qor {

QStringList UpdaterArguments(const QString &baseAddress, const QString &updateFileName, const QString &ownProgram,
                             const QString &exeFileName)
{
    const QString exe = exeFileName.trimmed();
    // With ownProgram "/opt/qor/qor" and exe "bin/qor2" the restart is "/opt/qor/bin/qor2"; a
    // blank exe restarts ownProgram itself.
    const QString restart = exe.isEmpty() ? ownProgram : QDir(QFileInfo(ownProgram).absolutePath()).filePath(exe);
    // The leading "1" selects mode 1 in ParseUpdaterArgs, which then expects exactly these five
    // fields.
    return {QStringLiteral("1"), baseAddress, updateFileName, ownProgram, restart};
}

TUpdaterArgs ParseUpdaterArgs(const QStringList &args)
{
    TUpdaterArgs a;
    if (args.isEmpty())
        return a;
    bool ok = false;
    // A first argument that is not a number leaves mode 0, which needs no count and is never
    // valid.
    a.mode = args.at(0).trimmed().toInt(&ok);
    if (!ok)
        a.mode = 0;
    // Mode 1 needs five arguments and mode 2 six; any past that count are ignored.
    const int wanted = a.mode == 1 ? 5 : a.mode == 2 ? 6 : -1;
    if (wanted < 0 || args.size() < wanted)
        return a;
    // A blank required argument leaves valid false.
    for (int i = 1; i < wanted; ++i)
        if (args.at(i).trimmed().isEmpty())
            return a;
    if (a.mode == 1) {
        a.address = args.at(1).trimmed();
        a.packageName = args.at(2).trimmed();
        a.waitFor = args.at(3).trimmed();
        a.restart = args.at(4).trimmed();
    } else {
        a.address = args.at(1).trimmed();
        const int port = args.at(2).trimmed().toInt(&ok);
        // The port must fit a quint16 and be nonzero; otherwise valid stays false.
        if (!ok || port <= 0 || port > 65535)
            return a;
        a.port = quint16(port);
        a.packageName = args.at(3).trimmed();
        a.waitFor = args.at(4).trimmed();
        a.restart = args.at(5).trimmed();
    }
    // The only place valid becomes true, after every field has been filled.
    a.valid = true;
    return a;
}

QString UpdateBaseAddress(const QString &server)
{
    return QStringLiteral("http://") + server.trimmed() + QStringLiteral("/uploadfiles/QorUpdata/");
}

QString UpdateListAddress(const QString &server)
{
    return UpdateBaseAddress(server) + QStringLiteral("Qor_Update.txt");
}

} // namespace qor
