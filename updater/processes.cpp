// SPDX-License-Identifier: GPL-3.0-or-later
#include "processes.h"

#include <QDir>
#include <QFileInfo>

namespace qor {

namespace {
QString programOf(const QString &pid)
{
    // The target is empty when the link cannot be read, as for other users' processes. Such
    // processes are skipped below.
    QString target = QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget();
    // A program replaced on disk while it runs still counts as running from its path.
    const QLatin1String deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}
} // namespace

bool IsProcessRunning(const QString &path)
{
    const QFileInfo wanted(path);
    const QString canonical = wanted.canonicalFilePath();
    const QString absolute = wanted.absoluteFilePath();
    const QString name = wanted.fileName();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        // Only numeric entries of /proc are processes. Entries such as "self" are skipped.
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString program = programOf(pid);
        // Comparing only the file name first cheaply rules out most processes.
        if (program.isEmpty() || QFileInfo(program).fileName() != name)
            continue;
        // canonicalFilePath is empty when path does not exist. In that case only the absolute path
        // can match.
        if (program == absolute || (!canonical.isEmpty() && program == canonical))
            return true;
    }
    return false;
}

} // namespace qor
