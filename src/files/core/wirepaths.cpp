// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/wirepaths.h"

#include "common/datafolders.h"

#include <QDir>
#include <QFileInfo>

namespace qor::files {

bool isFolderRequest(const QString &remotePath)
{
    return remotePath.endsWith(QLatin1Char('\\'));
}

QString expandRequestPath(const QString &name)
{
    QString path = name;
    // Only names starting with "." get separators changed and the data root put in front.
    // ".\pics\" becomes ".\pics" here, then dataRoot() + "/./pics".
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    if (path.startsWith(QLatin1Char('.'))) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        path = dataRoot() + QLatin1Char('/') + path;
    }
    return path;
}

QString folderOwnName(const QString &folderPath)
{
    QString p = folderPath;
    // Trailing separators of either kind are stripped but never the last character, so "/" stays
    // "/" and "/data/pics/" yields "pics".
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return QFileInfo(p).fileName();
}

std::optional<QString> safeRelativePath(const QString &wireName)
{
    QString rel = wireName;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rel.endsWith(QLatin1Char('/')))
        rel.chop(1);
    // This runs after the backslash conversion, so both "\x" and "/x" count as absolute. A NUL
    // character is refused as well.
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.contains(QChar(0)))
        return std::nullopt;
    // SkipEmptyParts folds doubled slashes, so "a//b" comes back as "a/b". "." parts are kept;
    // only ".." is refused.
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return std::nullopt;
    }
    return parts.join(QLatin1Char('/'));
}

QString toWireRelative(const QString &diskRelative)
{
    QString r = diskRelative;
    r.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return r;
}

} // namespace qor::files
