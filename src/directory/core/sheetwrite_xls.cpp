// SPDX-License-Identifier: GPL-3.0-or-later
// .xls has no writer library here: an .xlsx is written and an installed
// spreadsheet program converts it.
#include "directory/core/spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace qor {

namespace {

// Tries the three program names in this fixed order and returns the full path of the first one
// found on the search path. An empty string means none was found, and both canWriteXls and
// writeXls read that as ".xls cannot be written".
QString officeProgram()
{
    for (const char *name : {"soffice", "libreoffice", "localc"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty())
            return p;
    }
    return {};
}

// The conversion gets two minutes once started; past that the process is killed and the write
// fails.
constexpr int kConvertTimeoutMs = 120'000;

} // namespace

bool canWriteXls()
{
    // The search path is checked again on every call, so a program installed while the application
    // runs is found at the next check.
    return !officeProgram().isEmpty();
}

bool writeXls(const QString &path, const TSheet &sheet, QString &error)
{
    const QString program = officeProgram();
    if (program.isEmpty()) {
        error = QStringLiteral("no spreadsheet program is installed");
        return false;
    }
    // The .xlsx source, the private profile and the converted .xls all live in this folder. The
    // folder is removed when `work` goes out of scope, on every return path.
    QTemporaryDir work;
    if (!work.isValid()) {
        error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    const QString source = work.filePath(QStringLiteral("sheet.xlsx"));
    if (!writeXlsx(source, sheet, error))
        return false;
    // A profile of its own, so a running office instance neither takes the
    // job over nor blocks it.
    const QString profile = QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString();
    QProcess office;
    office.setProgram(program);
    office.setArguments({QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                         QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("xls"),
                         QStringLiteral("--outdir"), work.path(), source});
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.start();
    // Both a failed start and a timeout kill the process and wait for it, so no child keeps
    // running in a folder that is about to be removed.
    if (!office.waitForStarted() || !office.waitForFinished(kConvertTimeoutMs)) {
        office.kill();
        office.waitForFinished();
        error = QStringLiteral("the spreadsheet program did not convert the file");
        return false;
    }
    // The converter names its output after the source with the new extension, so sheet.xlsx
    // becomes sheet.xls in the same folder.
    const QString converted = work.filePath(QStringLiteral("sheet.xls"));
    // The converter can exit normally without producing a file, so its merged output is put into
    // the message for the user.
    if (office.exitStatus() != QProcess::NormalExit || !QFileInfo::exists(converted)) {
        error = QStringLiteral("the spreadsheet program did not convert the file: %1")
                    .arg(QString::fromLocal8Bit(office.readAll()).trimmed());
        return false;
    }
    // QFile::copy does not overwrite an existing file, so any file already at the target is
    // removed first.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        error = QStringLiteral("cannot replace %1").arg(path);
        return false;
    }
    if (!QFile::copy(converted, path)) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace qor
