// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/partfile.h"

#include "files/core/nofollow.h"
#include "files/core/socketmove.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace qor::files {

namespace {
constexpr int kNameMax = 255;  // bytes of one path component
constexpr int kAttempts = 100; // part names tried before giving up
const QString kSuffix = QStringLiteral(".qorpart");
} // namespace

QString partName(const QString &name, int attempt)
{
    // Attempt 0 gives ".qorpart", and attempt 3 gives ".qorpart3".
    const QString suffix = attempt > 0 ? kSuffix + QString::number(attempt) : kSuffix;
    // The room is counted in encoded bytes, since the 255-byte limit is on bytes: ".qorpart"
    // leaves 247 of them.
    const qsizetype room = kNameMax - QFile::encodeName(suffix).size();
    QString stem = name;
    while (!stem.isEmpty() && QFile::encodeName(stem).size() > room)
        stem.chop(stem.size() > 1 && stem.back().isLowSurrogate() ? 2 : 1);
    return stem + suffix;
}

bool PartFile::create(const QString &base, const QStringList &parts)
{
    // Any file started earlier is removed before a new one begins.
    discard();
    if (parts.isEmpty())
        return false;
    m_base = base;
    m_parts = parts;
    QStringList p = parts;
    // Up to 100 names are tried. A taken name (EEXIST) moves on to the next one; any other error
    // stops at once.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        p.last() = partName(parts.last(), attempt);
        const int fd = createNewBelow(base, p);
        if (fd >= 0) {
            m_fd = fd;
            m_part = p.last();
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    // When every name is taken, m_part stays empty, so the file is not started.
    return false;
}

QStringList PartFile::partParts() const
{
    QStringList p = m_parts;
    p.last() = m_part;
    return p;
}

bool PartFile::isFor(const QString &base, const QStringList &parts) const
{
    return started() && base == m_base && parts == m_parts;
}

bool PartFile::reopen()
{
    if (!started())
        return false;
    if (m_fd >= 0)
        return true;
    // The reopen appends (create false), so bytes written before are kept.
    m_fd = openBelowForWriting(m_base, partParts(), false);
    return m_fd >= 0;
}

void PartFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool PartFile::write(const char *data, qint64 size)
{
    return m_fd >= 0 && writeAll(m_fd, data, size);
}

bool PartFile::complete()
{
    if (!started())
        return false;
    close();
    // On a failed rename the part file is removed, so no cut file stays behind.
    if (!renameBelow(m_base, partParts(), m_parts.last())) {
        discard();
        return false;
    }
    // Once m_part is cleared, started() is false, so a later discard or the destructor leaves the
    // completed file in place.
    m_part.clear();
    return true;
}

void PartFile::discard()
{
    close();
    if (started())
        removeBelow(m_base, partParts());
    m_part.clear();
}

} // namespace qor::files
