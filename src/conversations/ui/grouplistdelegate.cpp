// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/grouplistdelegate.h"

#include "common/gbk.h"

#include <QAbstractItemView>
#include <QPainter>
#include <algorithm>

namespace qor {

namespace {

// Bytes of the GB18030 character starting at bytes[i]: ASCII 1, a GBK pair 2,
// a four-byte sequence (second byte a digit) 4.
int charLength(const QByteArray &bytes, int i)
{
    // A lead byte outside 0x81..0xFE, or one at the last position of the array, counts as a single
    // byte, so a lone lead byte at the end never reads past the array.
    const auto b = uchar(bytes.at(i));
    if (b < 0x81 || b > 0xFE || i + 1 >= bytes.size())
        return 1;
    const auto next = uchar(bytes.at(i + 1));
    // A second byte from 0x30 to 0x39 marks the four-byte form; any other second byte makes a
    // two-byte pair.
    return next >= 0x30 && next <= 0x39 ? 4 : 2;
}

} // namespace

QString CutCellText(const QString &text, int cellWidth, int oneWidth)
{
    const QByteArray bytes = toGbk(text);
    // Example: cellWidth 100, oneWidth 6: text is kept whole while its GBK bytes times 6 stay
    // within 96, so up to 16 bytes. A zero or negative oneWidth also returns the text unchanged.
    if (bytes.isEmpty() || oneWidth <= 0 || qint64(bytes.size()) * oneWidth <= cellWidth - 4)
        return text;
    // Continuing the example: n = (96 - 18) / 6 = 13 bytes, which leaves room for the three dots
    // at the width of "1".
    int n = std::max(1, (cellWidth - 4 - 3 * oneWidth) / oneWidth);
    n = std::min(n, int(bytes.size()));
    if (n > 1) {
        // Find the character holding byte n; when it goes on past byte n, cut before it.
        int start = 0;
        // Example: "AB" followed by a GBK pair at bytes 2-3, n = 3: start moves 0, 1, 2 and stops
        // because 2 + 2 = 4 is not below 3; 4 > 3, so n becomes 2 and the half character is
        // dropped.
        while (start + charLength(bytes, start) < n)
            start += charLength(bytes, start);
        // When the very first character runs past n, start is 0 and n stays, so the cut keeps its
        // leading bytes.
        if (start + charLength(bytes, start) > n && start > 0)
            n = start;
    }
    return fromGbk(bytes.left(n)) + QStringLiteral("...");
}

TGroupListDelegate::TGroupListDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void TGroupListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, selected ? kSelectedBack : m_list);
    painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    painter->setFont(option.font);
    const QFontMetrics fm(option.font);
    // The width of "1" serves as the width of one GBK byte, the same unit CutCellText measures
    // with.
    const int one = fm.horizontalAdvance(QLatin1Char('1'));

    QRect cell = option.rect;
    if (index.column() == 0) {
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
            // The view's icon size is used when it is valid, otherwise the option's decoration
            // size. The icon sits 2 px in and is centred vertically.
            const QSize size = view && view->iconSize().isValid() ? view->iconSize() : option.decorationSize;
            const QRect at(QPoint(cell.left() + 2, cell.top() + (cell.height() - size.height()) / 2), size);
            icon.paint(painter, at);
            // The text cell then starts just right of the icon, so the cut and the 2 px offset are
            // measured from there.
            cell.setLeft(at.right() + 1);
        }
    }
    const QString text = CutCellText(index.data(Qt::DisplayRole).toString(), cell.width(), one);
    int x = cell.left() + 2;
    if (index.column() > 0)
        x = std::max(x, cell.left() + (cell.width() - int(toGbk(text).size()) * one) / 2);
    // Clipping to the full cell keeps text that still overflows from painting into neighbouring
    // cells.
    painter->setClipRect(option.rect);
    painter->drawText(QRect(x, cell.top(), cell.right() - x + 1, cell.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

} // namespace qor
