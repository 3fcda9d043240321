// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/publications.h"

#include "common/datafolders.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>

namespace qor {

namespace {

// Makes the path absolute against the current working folder and tidies ".", ".." and doubled
// slashes as text only, without touching the disk or resolving links, so two spellings of one
// entry are stored once and unpublish or withdraw find what publish or offer stored.
QString cleanEntry(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// True when canonicalPath is the entry itself or lies below it. The prefix ends in '/', so an
// entry "/a/b" matches "/a/b/c" but not "/a/bc"; a root of "/" already ends in one.
bool inside(const QString &canonicalPath, const QString &entry)
{
    // Entries are resolved now: a link published or swapped in later
    // counts by where it points at the time of the request.
    const QString root = QFileInfo(entry).canonicalFilePath();
    // An entry that does not exist now resolves to an empty string and matches nothing.
    if (root.isEmpty())
        return false;
    if (canonicalPath == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}

} // namespace

QString TPublications::normalisedAddress(const QString &ip)
{
    QHostAddress a(ip);
    if (a.isNull())
        return ip;
    bool isV4 = false;
    const quint32 v4 = a.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : a.toString();
}

void TPublications::publish(const QString &path)
{
    QWriteLocker l(&m_lock);
    m_public.insert(cleanEntry(path));
}

void TPublications::unpublish(const QString &path)
{
    {
        QWriteLocker l(&m_lock);
        // The handler runs only when an entry was really removed, and after the write lock is
        // released.
        if (!m_public.remove(cleanEntry(path)))
            return;
    }
    withdrawn();
}

void TPublications::offer(const QString &peerIp, const QString &path)
{
    QWriteLocker l(&m_lock);
    m_offers[normalisedAddress(peerIp)].insert(cleanEntry(path));
}

void TPublications::withdraw(const QString &peerIp, const QString &path)
{
    {
        QWriteLocker l(&m_lock);
        auto it = m_offers.find(normalisedAddress(peerIp));
        if (it == m_offers.end() || !it->remove(cleanEntry(path)))
            return;
        // A peer whose last offer is gone is dropped, so the hash holds no empty sets.
        if (it->isEmpty())
            m_offers.erase(it);
    }
    withdrawn();
}

void TPublications::withdrawAll(const QString &peerIp)
{
    {
        QWriteLocker l(&m_lock);
        if (!m_offers.remove(normalisedAddress(peerIp)))
            return;
    }
    withdrawn();
}

void TPublications::publishDataFolders()
{
    publish(paths::sendFaceFolder());
    publish(paths::definedFaceFolder());
}

// Always signals, even when nothing was held.
void TPublications::clear()
{
    {
        QWriteLocker l(&m_lock);
        m_public.clear();
        m_offers.clear();
    }
    withdrawn();
}

void TPublications::setWithdrawnHandler(std::function<void()> handler)
{
    QWriteLocker l(&m_lock);
    m_withdrawn = std::move(handler);
}

void TPublications::withdrawn()
{
    // The handler is copied under the read lock and called outside it, so it may itself publish or
    // check allows() without deadlocking on the lock.
    std::function<void()> handler;
    {
        QReadLocker l(&m_lock);
        handler = m_withdrawn;
    }
    if (handler)
        handler();
}

bool TPublications::allows(const QString &canonicalPath, const QString &peerIp) const
{
    if (canonicalPath.isEmpty())
        return false;
    QReadLocker l(&m_lock);
    // Public entries are tried before this peer's offers; each check resolves the entry on disk
    // again.
    for (const QString &entry : m_public) {
        if (inside(canonicalPath, entry))
            return true;
    }
    const auto it = m_offers.constFind(normalisedAddress(peerIp));
    if (it != m_offers.cend()) {
        for (const QString &entry : *it) {
            if (inside(canonicalPath, entry))
                return true;
        }
    }
    return false;
}

QString TPublications::resolve(const QString &localPath, Kind kind, const QString &peerIp) const
{
    // Relative paths are refused.
    if (localPath.isEmpty() || !QDir::isAbsolutePath(localPath))
        return QString();
    // ".." is refused outright, even where it would resolve inside an entry.
    const QStringList parts = localPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The raw components are checked, so "/pub/a/../b" is refused even though it cleans to
    // "/pub/b".
    if (parts.contains(QStringLiteral("..")))
        return QString();
    const QFileInfo info(localPath);
    const QString canonical = info.canonicalFilePath();
    // An empty result means the path does not exist or a link in it is broken.
    if (canonical.isEmpty())
        return QString();
    const QFileInfo target(canonical);
    // Only regular files and folders: a FIFO or device would hang or leak.
    if (kind == Kind::File ? !target.isFile() : !target.isDir())
        return QString();
    // The canonical path is returned, so the caller opens what was checked rather than the
    // requested spelling.
    return allows(canonical, peerIp) ? canonical : QString();
}

} // namespace qor
