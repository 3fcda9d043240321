// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/datafolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace qor {

namespace {

bool isWritableFolder(const QString &dir)
{
    // A folder counts as writable only when a temporary file can actually be created there;
    // QTemporaryFile removes the probe when it goes out of scope.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(dir + QStringLiteral("/.qor-write-probe-XXXXXX"));
    return probe.open();
}

QString withSlash(QString p)
{
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

} // namespace

bool isPortableInstall(const QString &programDir)
{
    // An empty path is never portable.
    if (programDir.isEmpty())
        return false;
    const QDir dir(programDir);
    const bool marked = QFileInfo(dir.filePath(QLatin1String(kPortableMarker))).isFile() ||
                        QFileInfo(dir.filePath(QStringLiteral("Qor.INI"))).isFile();
    // The marker alone is not enough: a read-only folder holding it falls back to the XDG root.
    return marked && isWritableFolder(programDir);
}

QString dataRoot()
{
    const QString env = qEnvironmentVariable("QOR_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(QDir(env).absolutePath());
    // Without an application object the program folder is unknown, so the portable check is
    // skipped. Both statics are computed on the first call made after the application exists.
    if (QCoreApplication::instance()) {
        // The program's folder does not change during a run: probe it once.
        static const QString exeDir = QCoreApplication::applicationDirPath();
        static const bool portable = isPortableInstall(exeDir);
        if (portable)
            return exeDir;
    }
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // With home /home/a and no XDG_DATA_HOME, the root becomes /home/a/.local/share/qor.
    if (xdg.isEmpty())
        xdg = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(xdg + QStringLiteral("/qor"));
}

namespace paths {
QString dataFolder()
{
    // withSlash keeps a root that already ends in '/' from gaining a second slash.
    return withSlash(dataRoot()) + QStringLiteral("QorData/");
}
QString databaseFile()
{
    return dataFolder() + QStringLiteral("QorInfo.qor");
}
QString oldDatabaseFile()
{
    return withSlash(dataRoot()) + QStringLiteral("Data/QorInfo.qor");
}
QString iniFile()
{
    return withSlash(dataRoot()) + QStringLiteral("Qor.INI");
}
QString defaultFaceFolder()
{
    return dataFolder() + QStringLiteral("face/DefaultFace/");
}
QString definedFaceFolder()
{
    return dataFolder() + QStringLiteral("face/DefinedFace/");
}
QString sendFaceFolder()
{
    return dataFolder() + QStringLiteral("SendFace/");
}
QString receiveFaceFolder()
{
    return dataFolder() + QStringLiteral("ReceiveFace/");
}
QString tempFolder()
{
    return dataFolder() + QStringLiteral("Temp/");
}
QString userHeadFolder()
{
    return dataFolder() + QStringLiteral("UserHead/");
}
QString htmlFolder()
{
    return dataFolder() + QStringLiteral("HTML/");
}
QString updateFolder()
{
    return dataFolder() + QStringLiteral("Update/");
}
} // namespace paths

} // namespace qor
