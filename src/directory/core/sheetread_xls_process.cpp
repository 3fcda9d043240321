// SPDX-License-Identifier: GPL-3.0-or-later
// .xls files are parsed in a program of their own (qor-sheetread): freexl is a
// C parser fed with files from anywhere, and a fault in it on a hostile file
// must end that process, never Qor.
#include "directory/core/spreadsheet_p.h"

#include "directory/core/directorylog.h"

#include "common/datafolders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace qor {

namespace {

QStringList g_command;
int g_timeoutMs = 30'000;

// Found relative to the running program only: beside it in a portable install, in ../libexec/qor
// in a system one.
QString readerProgram()
{
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QString beside = dir + QStringLiteral("/qor-sheetread");
    if (!dir.isEmpty() && isPortableInstall(dir) && QFileInfo(beside).isExecutable())
        return beside;
    return QDir::cleanPath(dir + QStringLiteral("/../libexec/qor/qor-sheetread"));
}

} // namespace

void detail::setXlsReaderCommand(const QStringList &command, int timeoutMs)
{
    g_command = command;
    g_timeoutMs = timeoutMs;
}

bool readXls(const QString &path, TSheet &out, QString &error, const TSheetLimits &limits)
{
    out = {};
    const QFileInfo info(path);
    if (!info.isFile()) {
        error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    if (info.size() > limits.maxFileBytes) {
        error = QStringLiteral("the file is larger than %1 MiB").arg(limits.maxFileBytes >> 20);
        return false;
    }
    QStringList command = g_command.isEmpty() ? QStringList{readerProgram()} : g_command;
    const QString program = command.takeFirst();
    QProcess reader;
    reader.setStandardErrorFile(QProcess::nullDevice());
    reader.setStandardInputFile(QProcess::nullDevice());
    reader.start(program, command << info.absoluteFilePath() << detail::limitArguments(limits));
    if (!reader.waitForStarted()) {
        qCWarning(lcDirectory) << "cannot start the .xls reader" << program << reader.errorString();
        error = QStringLiteral("the .xls reader program cannot be started");
        return false;
    }
    // The answer is text of at most maxTotalChars characters in UTF-16 plus framing.
    const qint64 keptColumns =
        limits.requiredHeadings.isEmpty() ? limits.keptColumns : qint64(limits.requiredHeadings.size());
    const qint64 maxAnswer = limits.maxTotalChars * 2 + (qint64(limits.maxRecords) + 1) * (keptColumns + 1) * 4 + 4096;
    QByteArray answer;
    const QDeadlineTimer deadline(g_timeoutMs);
    bool timedOut = false;
    while (reader.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            timedOut = true;
            break;
        }
        reader.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
        answer += reader.readAllStandardOutput();
        if (answer.size() > maxAnswer)
            break;
    }
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished();
        error = timedOut ? QStringLiteral("reading the file took too long")
                         : QStringLiteral("the file is not a readable .xls workbook");
        return false;
    }
    answer += reader.readAllStandardOutput();
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        qCWarning(lcDirectory) << "the .xls reader ended with" << reader.exitStatus() << reader.exitCode();
        error = QStringLiteral("the file is not a readable .xls workbook");
        return false;
    }
    return detail::decodeSheetResult(answer, out, error);
}

} // namespace qor
