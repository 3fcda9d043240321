// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/gradientheader.h"

#include <QPainter>
#include <QTableView>
#include <QTreeView>
#include <cmath>

namespace qor {

namespace {

// The gradient's end colours for the top and bottom rows.
const QColor kTop(234, 247, 255);
const QColor kBottom(104, 181, 230);

// Linear step from a to b at row y out of height, rounded. For example, red from 234 to 104 on row
// 12 of 24 gives 234 + lround(-65) = 169.
int mix(int a, int b, int y, int height)
{
    return a + int(std::lround(double(b - a) * y / height));
}

// What a list's header was set to, taken before the view deletes it.
struct HeaderState {
    bool stretchLast, clickable, highlight, visible;
    Qt::Alignment alignment;
    int minimumSize;
    struct Section {
        QHeaderView::ResizeMode mode;
        int size;
        bool hidden;
    };
    QList<Section> sections;

    // Copies the header-wide settings and, by position, each section's resize mode, size and
    // hidden flag.
    explicit HeaderState(const QHeaderView *h)
        : stretchLast(h->stretchLastSection()), clickable(h->sectionsClickable()), highlight(h->highlightSections()),
          visible(!h->isHidden()), alignment(h->defaultAlignment()), minimumSize(h->minimumSectionSize())
    {
        for (int i = 0; i < h->count(); ++i)
            sections.append({h->sectionResizeMode(i), h->sectionSize(i), h->isSectionHidden(i)});
    }

    void applyTo(QHeaderView *h) const
    {
        h->setStretchLastSection(stretchLast);
        h->setSectionsClickable(clickable);
        h->setHighlightSections(highlight);
        h->setDefaultAlignment(alignment);
        h->setMinimumSectionSize(minimumSize);
        h->setVisible(visible);
        // Only sections present in both the saved state and the new header are restored; any extra
        // sections keep the new header's defaults.
        for (int i = 0; i < sections.size() && i < h->count(); ++i) {
            h->setSectionResizeMode(i, sections[i].mode);
            h->resizeSection(i, sections[i].size);
            h->setSectionHidden(i, sections[i].hidden);
        }
    }
};

} // namespace

TGradientHeader::TGradientHeader(Qt::Orientation orientation, QWidget *parent) : QHeaderView(orientation, parent)
{
    setObjectName(QStringLiteral("gradientHeader"));
}

QColor TGradientHeader::rowColour(int y, int height)
{
    // A zero or negative height would divide by zero in mix, so the top colour is returned
    // instead.
    if (height <= 0)
        return kTop;
    return QColor(mix(kTop.red(), kBottom.red(), y, height), mix(kTop.green(), kBottom.green(), y, height),
                  mix(kTop.blue(), kBottom.blue(), y, height));
}

void TGradientHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    // The gradient spans the whole header height rather than the section rect, so every section
    // shows the same band. rowColour(0, h) is the top colour and rowColour(h, h) the bottom one.
    const int h = height();
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, rowColour(0, h));
    g.setColorAt(1, rowColour(h, h));
    painter->fillRect(rect, g);
    // Only the middle half of a divider shows.
    painter->setPen(palette().color(QPalette::Mid));
    const int x = rect.right();
    // For a 24-pixel header, the divider runs from 6 pixels below the top to 6 pixels above the
    // bottom.
    painter->drawLine(x, rect.top() + h / 4, x, rect.bottom() - h / 4);
    // Without a model, the section is painted with no text.
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    painter->setPen(palette().color(QPalette::ButtonText));
    // The text gets 4 pixels of padding on each side and is always centred vertically, whatever
    // the horizontal default alignment.
    painter->drawText(rect.adjusted(4, 0, -4, 0), int(defaultAlignment() | Qt::AlignVCenter), text);
    painter->restore();
}

void PaintGradientHeader(QTreeView *view)
{
    // The state is read before setHeader replaces the old header; applying it afterwards gives the
    // new header the same layout.
    const HeaderState state(view->header());
    auto *header = new TGradientHeader(Qt::Horizontal, view);
    view->setHeader(header);
    state.applyTo(header);
}

void PaintGradientHeader(QTableView *view)
{
    const HeaderState state(view->horizontalHeader());
    auto *header = new TGradientHeader(Qt::Horizontal, view);
    view->setHorizontalHeader(header);
    state.applyTo(header);
}

} // namespace qor
