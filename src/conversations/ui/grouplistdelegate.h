// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace qor {

// The text a cell of the recipient list shows: text whose GBK length times
// oneWidth (the width of "1") exceeds cellWidth - 4 is cut to n bytes and
// "...", n = (cellWidth - 4 - 3 * oneWidth) / oneWidth, at least 1, moved
// back before a character that byte n would split (when n is above 1).
QString CutCellText(const QString &text, int cellWidth, int oneWidth);

// Draws the rows of `lvGroupList`: white on navy when selected, black on the
// list's colour otherwise; the caption (after the head image) 2 px from its
// cell's left edge, sub-items centred by their GBK width, texts cut to fit.
// Lives on the GUI thread.
class TGroupListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QColor kSelectedBack{0, 0, 128};

    explicit TGroupListDelegate(QObject *parent = nullptr);

    void setListColour(const QColor &c) { m_list = c; }
    QColor listColour() const { return m_list; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QColor m_list = Qt::white;
};

} // namespace qor
