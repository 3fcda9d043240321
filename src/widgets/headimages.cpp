#include "widgets/headimages.h"

#include "peers/core/heads.h"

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

QPixmap load(const QString &path, int size)
{
    QPixmap p(path);
    if (!p.isNull() && p.size() != QSize(size, size))
        p = p.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return p;
}

} // namespace

QPixmap THeadImages::small(int index)
{
    if (index < 0)
        index = 2;
    const auto it = m_small.constFind(index);
    if (it != m_small.constEnd())
        return *it;
    QPixmap p =
        index >= THeads::kFirstCustomImage ? load(m_heads.headImage(index), 20) : load(builtInPath(index, false), 20);
    if (p.isNull())
        p = load(builtInPath(2, false), 20);
    m_small.insert(index, p);
    return p;
}

QPixmap THeadImages::large(int index)
{
    if (index < 0)
        index = 2;
    const auto it = m_large.constFind(index);
    if (it != m_large.constEnd())
        return *it;
    QPixmap p =
        index >= THeads::kFirstCustomImage ? load(m_heads.headImage(index), 40) : load(builtInPath(index, true), 40);
    if (p.isNull())
        p = load(builtInPath(2, true), 40);
    m_large.insert(index, p);
    return p;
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
