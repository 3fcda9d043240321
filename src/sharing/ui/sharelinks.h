// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>

namespace qor {

// The "操作" cell of a share row: "下载" always active, "共享类型" and
// "删除" active on rows of the local catalogue and grey on others'.
class TShareLinks : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Link { None = -1, Download = 0, Category = 1, Delete = 2 };

    using QStyledItemDelegate::QStyledItemDelegate;

    // The link under pos in a cell at rect, active links only.
    static Link linkAt(const QRect &cell, const QPoint &pos, const QFontMetrics &fm, bool local);
    static QRect linkRect(const QRect &cell, Link link, const QFontMetrics &fm);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace qor
