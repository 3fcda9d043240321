// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/autostart.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace qor {

namespace {

// Exec= quoting of the desktop entry format.
QString quoted(const QString &path)
{
    QString q = path;
    // The backslash is escaped first, so the backslashes added for the other three characters are
    // not escaped again. For example, a"b$ becomes "a\"b\$".
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('"'), QLatin1Char('`'), QLatin1Char('$')})
        q.replace(c, QString(QLatin1Char('\\')) + c);
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

QString autostartFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/Qor.desktop");
}

bool writeAutostartEntry(const QString &program)
{
    const QString file = autostartFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the entry only on commit(), so a failed
    // write leaves any previous entry in place.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Path= is the program's own folder, so the program runs from there.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Orvane\nExec=%1\nPath=%2\n"
                                        "Icon=qor\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
                             .arg(quoted(program), QFileInfo(program).absolutePath());
    f.write(text.toUtf8());
    return f.commit();
}

bool removeAutostartEntry()
{
    // A missing file counts as removed, so unchecking the option again returns true.
    return !QFileInfo::exists(autostartFile()) || QFile::remove(autostartFile());
}

} // namespace qor
