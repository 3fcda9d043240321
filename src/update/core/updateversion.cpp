// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/core/updateversion.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <cctype>

namespace qor {

QString OwnVersion()
{
    // QOR_OWN_VERSION is set by the build, and QStringLiteral needs it to expand to a string
    // literal.
    return QStringLiteral(QOR_OWN_VERSION);
}

namespace {
// The four parts as numbers, or false when the text is not such a version.
bool splitVersion(const QString &text, QList<qulonglong> &parts)
{
    // The text is split on every dot after trimming, so "1.2.3" or "1.2.3.4.5" fails, and "1..2.3"
    // yields an empty piece that is rejected below.
    const QStringList pieces = text.trimmed().split(QLatin1Char('.'));
    if (pieces.size() != 4)
        return false;
    for (const QString &piece : pieces) {
        if (piece.isEmpty())
            return false;
        // Only ASCII digits pass, so a sign, a space or a letter inside a piece rejects the whole
        // version.
        for (QChar c : piece)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        bool ok = false;
        const qulonglong value = piece.toULongLong(&ok);
        // ok is false when a piece's digits do not fit 64 bits, for example twenty nines.
        if (!ok)
            return false;
        parts.append(value);
    }
    return true;
}
} // namespace

bool IsNewerVersion(const QString &current, const QString &offered)
{
    QList<qulonglong> have, offer;
    // If either side is malformed, the offer is never treated as newer.
    if (!splitVersion(current, have) || !splitVersion(offered, offer))
        return false;
    for (int i = 0; i < 4; ++i) {
        if (offer[i] != have[i])
            return offer[i] > have[i];
    }
    return false;
}

QString MajorPart(const QString &version)
{
    return version.trimmed().section(QLatin1Char('.'), 0, 0);
}

QString ReadFileVersion(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray marker(kFileVersionMarker);
    constexpr qint64 kChunk = 1 << 20;
    QByteArray window;
    while (!f.atEnd()) {
        // Keep the tail of the previous chunk so a marker across the border is found.
        const QByteArray chunk = f.read(kChunk);
        if (chunk.isEmpty())
            break;
        // The last marker.size() + 64 bytes of the previous window come before the new chunk, so a
        // marker or version split at a 1 MiB border is still matched.
        window = window.right(marker.size() + 64) + chunk;
        qsizetype at = 0;
        while ((at = window.indexOf(marker, at)) >= 0) {
            qsizetype end = at + marker.size();
            while (end < window.size() &&
                   (std::isdigit(static_cast<unsigned char>(window.at(end))) || window.at(end) == '.'))
                ++end;
            // A run of digits that reaches the window's end may go on in unread data, so the
            // search resumes once the next chunk is appended.
            if (end == window.size() && !f.atEnd())
                break; // the version may go on in the next chunk
            const QString version = QString::fromLatin1(window.mid(at + marker.size(), end - at - marker.size()));
            QList<qulonglong> parts;
            // Only a well-formed four-part version counts; otherwise the search continues after
            // this run for another marker.
            if (splitVersion(version, parts))
                return version;
            at = end;
        }
    }
    return {};
}

QString UpdaterVersion()
{
    return QStringLiteral(QOR_UPDATER_VERSION);
}

QString ShippedUpdater(const QString &programDir)
{
    // The name is joined to the directory as it stands; no extension is added.
    return QDir(programDir).filePath(QLatin1String(kUpdaterProgramName));
}

} // namespace qor
