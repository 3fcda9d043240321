// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/core/updatelist.h"

#include <QStringList>

namespace qor {

TUpdateList ParseUpdateList(const QByteArray &text)
{
    TUpdateList list;
    QString all = QString::fromUtf8(text);
    // CRLF is replaced before lone CR, so "a\r\nb" gives two lines and not three.
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = all.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // a final line break ends the last line, it does not start one
    // Empty text or a single line is returned unusable even if that line holds a Version;
    // "Version=2\n" is one line once the trailing piece is dropped.
    if (lines.size() < 2)
        return list;
    for (const QString &line : lines) {
        // Lines without '=' are skipped; the name ends at the first '=', so "a=b=c" gives the
        // value "b=c".
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // The first line naming a key wins, as a name=value list is read.
        if (name.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0) {
            if (list.Version.isNull())
                list.Version = value;
        } else if (name.compare(QLatin1String("UpdateFileName"), Qt::CaseInsensitive) == 0) {
            if (list.UpdateFileName.isNull())
                list.UpdateFileName = value;
        } else if (name.compare(QLatin1String("ExeFileName"), Qt::CaseInsensitive) == 0) {
            if (list.ExeFileName.isNull())
                list.ExeFileName = value;
        }
    }
    // ExeFileName is optional; only Version and UpdateFileName decide whether the list offers
    // anything.
    list.usable = !list.Version.isEmpty() && !list.UpdateFileName.isEmpty();
    return list;
}

} // namespace qor

namespace qor {
// A leading slash or backslash roots the path and is refused outright; the rest is split on both
// separators and each part must pass IsPlainFileName, so "a//b" or a trailing slash puts an empty
// part before that check.
bool IsSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return false;
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString &part : parts)
        if (!IsPlainFileName(part))
            return false;
    return true;
}
} // namespace qor
