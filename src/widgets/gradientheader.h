// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QHeaderView>

class QTableView;
class QTreeView;

namespace qor {

// The column header of the report lists: a vertical gradient from
// RGB(234, 247, 255) at the top to RGB(104, 181, 230) at the bottom, with only
// the middle half of each column divider drawn.
class TGradientHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TGradientHeader(Qt::Orientation orientation, QWidget *parent = nullptr);

    // The gradient's colour on row `y` of a header `height` pixels high, each
    // channel interpolated separately with rounding.
    static QColor rowColour(int y, int height);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

// Gives a list view the gradient header, keeping its sections' sizes, modes
// and visibility.
void PaintGradientHeader(QTreeView *view);
void PaintGradientHeader(QTableView *view);

} // namespace qor
