// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/balloonhint.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <QToolTip>

namespace qor {

namespace {

constexpr int kMarginX = 4;
constexpr int kMarginY = 6;
constexpr int kIconSize = 20;
constexpr int kTailGap = 10;   // between the body's bottom edge and the point
constexpr int kTailWidth = 10; // width of the tail's base
// This is the display time in ms before the hint hides itself, until SetBalloonTime changes it.
constexpr int kDefaultTime = 500;

QStringList linesOf(const QString &text)
{
    // Every CR is dropped, so "a\r\nb" gives the same two lines as "a\nb".
    return QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
}

// Qt has no internal leading; it is what the line height adds to the em size.
int internalLeading(const QFont &font)
{
    // Clamped at zero for fonts whose line height is not larger than their pixel size.
    return qMax(0, QFontMetrics(font).height() - QFontInfo(font).pixelSize());
}

// Height of the text block alone (no margins).
int textBlockHeight(const QFont &font, int lineCount)
{
    const int leading = internalLeading(font);
    // Lines are spaced by their height plus the leading, with no leading after the last line. For
    // example, height 16, leading 3 and two lines give 2 * 19 - 3 = 35.
    return lineCount * (QFontMetrics(font).height() + leading) - leading;
}

} // namespace

TUserHintWindow::TUserHintWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput),
      m_colour(255, 255, 128)
{
    setObjectName(QStringLiteral("UserHintWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(QToolTip::font());
    // The timer is single-shot: each show starts it once, and its timeout hides the window.
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDefaultTime);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
}

void TUserHintWindow::SetBalloonTime(int ms)
{
    // Any value below 2, including zero and negatives, becomes 1 ms.
    m_timer.setInterval(ms < 2 ? 1 : ms);
}

int TUserHintWindow::balloonTime() const
{
    return m_timer.interval();
}

void TUserHintWindow::setColour(const QColor &c)
{
    m_colour = c;
}

QSize TUserHintWindow::MeasureBalloon(const QString &text, bool withIcon) const
{
    const QStringList lines = linesOf(text);
    const QFontMetrics fm(font());
    int width = 0;
    for (const QString &line : lines)
        width = qMax(width, fm.horizontalAdvance(line + QChar(0x3000)));
    const int height = textBlockHeight(font(), lines.size());
    if (withIcon)
        return {width + 3 * kMarginX + kIconSize, qMax(height + 2 * kMarginY, 2 * kMarginY + kIconSize)};
    return {width + 2 * kMarginX, height + 2 * kMarginY};
}

void TUserHintWindow::ShowBalloon(const QPoint &point, int offset, const QIcon &icon, const QString &text)
{
    const QSize size = MeasureBalloon(text, !icon.isNull());
    // The body sits above the point: its bottom is kTailGap above point.y, and its left edge is
    // offset pixels left of point.x.
    const QRect body(QPoint(point.x() - offset, point.y() - kTailGap - size.height()), size);
    ShowBalloonRect(body, point, icon, text);
}

void TUserHintWindow::ShowBalloonRect(const QRect &body, const QPoint &point, const QIcon &icon, const QString &text)
{
    m_text = text;
    const int w = body.width();
    const int h = body.height();
    // Right and bottom as exclusive edges, as the outline counts them.
    const int right = body.x() + w;
    const int bottom = body.y() + h;
    // A tail is drawn only for a non-null point below the body and horizontally within it; (0,0)
    // counts as no point.
    const bool tail = !point.isNull() && point.y() > bottom && point.x() >= body.x() && point.x() <= right;

    QRect window = body;
    if (!tail) {
        // Without a tail, the outline is the body with its corners cut by 3 px at the top and 4 px
        // at the bottom, in window coordinates.
        m_outline = QPolygon({{3, 0}, {w - 3, 0}, {w, 3}, {w, h - 4}, {w - 4, h}, {4, h}, {0, h - 4}, {0, 3}, {3, 0}});
    } else {
        // The window grows down so that its last row is one above point.y; its height becomes
        // point.y - body.y.
        window.setBottom(point.y() - 1); // the window reaches down to the point
        int baseLeft, baseRight;
        // The tail's base lies left of the point when the point is in the body's right half, and
        // right of it otherwise, staying 3 px away from the corners. For example, with a body
        // spanning x 0..100 and a point at x 80, the base is 70..80.
        if (point.x() > body.x() + w / 2) {
            baseLeft = qMax(point.x() - kTailWidth, body.x() + 3);
            baseRight = point.x();
        } else {
            baseLeft = point.x();
            baseRight = qMin(point.x() + kTailWidth, right - 3);
        }
        // The tip and base are converted to window coordinates; the tip's y equals the window
        // height, one past its last row.
        const QPoint tip = point - window.topLeft();
        baseLeft -= window.x();
        baseRight -= window.x();
        m_outline = QPolygon({{3, 0},
                              {w - 3, 0},
                              {w, 3},
                              {w, h - 4},
                              {w - 4, h},
                              {baseRight, h},
                              tip,
                              {baseLeft, h},
                              {4, h},
                              {0, h - 4},
                              {0, 3},
                              {3, 0}});
    }

    // The balloon is drawn once into a bitmap; painting only copies it.
    m_bitmap = QPixmap(window.size());
    // The whole bitmap is filled with the balloon colour; the mask set below removes everything
    // outside the outline.
    m_bitmap.fill(m_colour);
    {
        QPainter p(&m_bitmap);
        const int blockHeight = textBlockHeight(font(), linesOf(text).size());
        QRect textRect(kMarginX, kMarginY, w - 2 * kMarginX, h - 2 * kMarginY);
        if (!icon.isNull()) {
            p.drawPixmap(kMarginX, kMarginY, icon.pixmap(kIconSize, kIconSize).scaled(kIconSize, kIconSize));
            // When the text block is shorter than the icon, it is centred vertically against the
            // icon.
            const int top = blockHeight >= kIconSize ? kMarginY : kMarginY + (kIconSize - blockHeight) / 2;
            textRect = QRect(2 * kMarginX + kIconSize, top, w - 3 * kMarginX - kIconSize, h - top - kMarginY);
        }
        p.setFont(font());
        p.setPen(Qt::black);
        p.drawText(textRect, Qt::TextWordWrap, text);
        // The drawn line sits one pixel inside the right and bottom edges.
        QPolygon line = m_outline;
        // Points on the exclusive right and bottom edges would fall outside the bitmap, so they
        // move one pixel inward; the tail's tip moves up to the window's last row.
        for (QPoint &pt : line) {
            if (pt.x() >= w)
                pt.rx() = w - 1;
            if (pt.y() == h)
                pt.ry() = h - 1;
            if (pt.y() >= window.height())
                pt.ry() = window.height() - 1;
        }
        p.drawPolyline(line);
    }

    setGeometry(window);
    // With WindingFill, the outline including the tail becomes the window's visible region.
    setMask(QRegion(m_outline, Qt::WindingFill));
    update();
    show();
    raise();
    // Restarting the timer gives every new hint its full display time, even if an earlier one was
    // still showing.
    m_timer.start();
}

void TUserHintWindow::HideBalloon()
{
    // The timer is stopped first, so a pending timeout cannot fire after the hint is hidden.
    m_timer.stop();
    hide();
}

void TUserHintWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Painting only copies the bitmap prepared in ShowBalloonRect; the text is never redrawn here.
    p.drawPixmap(0, 0, m_bitmap);
}

} // namespace qor
