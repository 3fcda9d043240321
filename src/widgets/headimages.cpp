// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/headimages.h"

#include "peers/core/heads.h"

#include <QDateTime>
#include <QFileInfo>

namespace qor {

THeadImages::THeadImages(const THeads &heads) : m_heads(heads) {}

namespace {

QString builtInPath(int index, bool large)
{
    if (index == THeads::kGroupImage)
        return large ? QStringLiteral(":/icons/group_large.png") : QStringLiteral(":/icons/group.png");
    return QStringLiteral(":/heads/%1/%2.png")
        .arg(large ? QStringLiteral("large") : QStringLiteral("small"))
        .arg(index);
}

QPixmap scaledTo(QPixmap p, int size)
{
    // Scales only when the picture is not already size x size, ignoring aspect ratio; a null
    // pixmap is returned as it is.
    if (!p.isNull() && p.size() != QSize(size, size))
        p = p.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return p;
}

QPair<qint64, qint64> fileStamp(const QString &file)
{
    const QFileInfo fi(file);
    return {fi.size(), fi.lastModified().toMSecsSinceEpoch()};
}

} // namespace

QPixmap THeadImages::cached(QHash<int, Entry> &cache, int index, int size, bool large)
{
    // Negative indices fall back to built-in head 2.
    if (index < 0)
        index = 2;
    // Only custom heads have a file to stamp. Built-in entries keep an empty stamp, so once cached
    // they are always served from the cache.
    const bool custom = index >= THeads::kFirstCustomImage;
    const QString file = custom ? m_heads.headImage(index) : QString();
    const QPair<qint64, qint64> stamp = custom ? fileStamp(file) : QPair<qint64, qint64>();
    const auto it = cache.constFind(index);
    // A custom head's cached entry is reused only while its file's size and modification time both
    // match.
    if (it != cache.constEnd() && it->stamp == stamp)
        return it->pixmap;
    // Custom heads come from peers: decoded with a bound on their size.
    QPixmap p = custom ? scaledTo(QPixmap::fromImage(THeads::loadHeadPicture(file)), size)
                       : scaledTo(QPixmap(builtInPath(index, large)), size);
    // Anything that fails to load is replaced by built-in head 2 at the same size. The entry is
    // still cached under the requested index with the file's stamp, so a broken custom file is
    // tried again only after it changes.
    if (p.isNull())
        p = scaledTo(QPixmap(builtInPath(2, large)), size);
    cache.insert(index, {p, stamp});
    return p;
}

QPixmap THeadImages::small(int index)
{
    // Small and large pictures have separate caches, so each size is loaded and stamped on its
    // own.
    return cached(m_small, index, 20, false);
}

QPixmap THeadImages::large(int index)
{
    return cached(m_large, index, 40, true);
}

QIcon THeadImages::folderIcon(bool expanded)
{
    return QIcon(expanded ? QStringLiteral(":/icons/folder_open.png") : QStringLiteral(":/icons/folder_closed.png"));
}

QIcon THeadImages::blankIcon()
{
    QPixmap p(20, 20);
    p.fill(Qt::transparent);
    return QIcon(p);
}

} // namespace qor
