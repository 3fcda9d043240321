// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/core/updatelog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qor {

QString LogText(const QString &text)
{
    constexpr int kMaxChars = 200;
    QString out;
    // Truncates to 200 UTF-16 units before escaping, so an escaped result can be longer than 200
    // characters.
    for (QChar c : text.left(kMaxChars)) {
        // Backslash is escaped as well, so text that already contains "\x0a" cannot pass for an
        // escape; "a\nb" becomes "a\x0ab".
        if (c == QLatin1Char('\\') || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (text.size() > kMaxChars)
        out += QStringLiteral("…");
    return out;
}

void AppendUpdateLog(const QString &folder, const QString &event)
{
    // Nothing is logged without a folder that exists or can be made.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    const QString path = QDir(folder).filePath(QLatin1String(kUpdateLogName));
    // The size is checked before writing, so the log can pass the limit by one line; only one
    // older generation is kept.
    if (QFileInfo(path).size() > kUpdateLogMaxBytes) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    QFile log(path);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString line = event;
    // Line breaks become spaces so one event stays one line; outside text is otherwise left as is,
    // which is why the update service passes it through LogText first.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    log.write(
        (QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
}

} // namespace qor
