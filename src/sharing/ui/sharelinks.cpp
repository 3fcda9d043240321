// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/ui/sharelinks.h"

#include "sharing/core/sharerows.h"

#include <QApplication>
#include <QPainter>

namespace qor {

namespace {
// The texts are indexed by Link value, so None (-1) must never index them.
const QString kTexts[3] = {QStringLiteral("下载"), QStringLiteral("共享类型"), QStringLiteral("删除")};
// Left edge of the first link, and the gaps before the second and third.
constexpr int kLeft = 2;
constexpr int kGaps[3] = {0, 10, 8};
const QColor kActive(Qt::blue);
const QColor kInactive(Qt::gray);
} // namespace

// x starts 2 pixels into the cell. Each earlier link adds its text width and the gap before the
// next link, so Delete starts at left + 2 + w0 + 10 + w1 + 8. The rectangle is as wide as the text
// and as tall as the cell.
QRect TShareLinks::linkRect(const QRect &cell, Link link, const QFontMetrics &fm)
{
    int x = cell.left() + kLeft;
    for (int i = 0; i < link; ++i)
        x += fm.horizontalAdvance(kTexts[i]) + kGaps[i + 1];
    return QRect(x, cell.top(), fm.horizontalAdvance(kTexts[link]), cell.height());
}

TShareLinks::Link TShareLinks::linkAt(const QRect &cell, const QPoint &pos, const QFontMetrics &fm, bool local)
{
    // On rows of other clients only Download is tested, so a click on a grey link returns None.
    // Points in the gaps between links also return None.
    for (Link l : {Download, Category, Delete}) {
        if (l != Download && !local)
            continue;
        if (linkRect(cell, l, fm).contains(pos))
            return l;
    }
    return None;
}

void TShareLinks::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The item background and selection are drawn with the text cleared, so the model's display
    // text does not show under the links.
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    o.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
    const bool local = index.data(TShareRows::LocalRole).toBool();
    const QFontMetrics fm(option.font);
    painter->save();
    QFont f = option.font;
    f.setUnderline(true);
    painter->setFont(f);
    // All three links are always drawn underlined: blue when active, grey when not.
    for (Link l : {Download, Category, Delete}) {
        painter->setPen(l == Download || local ? kActive : kInactive);
        painter->drawText(linkRect(option.rect, l, fm), Qt::AlignLeft | Qt::AlignVCenter, kTexts[l]);
    }
    painter->restore();
}

QSize TShareLinks::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics fm(option.font);
    // The width reaches the right edge of the Delete link, measured from a cell at x 0, plus 6
    // pixels. The height comes from the base hint.
    const QRect last = linkRect(QRect(0, 0, 0, fm.height()), Delete, fm);
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setWidth(last.right() + 6);
    return s;
}

} // namespace qor
