// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/popupnotice.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace qor {

namespace {

constexpr int kWidth = 148;
constexpr int kHeight = 80;
constexpr int kOffsetX = 16; // from the right of the work area
constexpr int kOffsetY = 2;  // from the bottom of the work area
constexpr int kSpeed = 9;    // pixels per slide step
constexpr int kStepMs = 10;
constexpr int kMargin = 2;
const QPoint kIconPos(8, 8);
constexpr int kIconSize = 16;

// Falls back to an 800 x 600 area when there is no primary screen.
QRect workArea()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(0, 0, 800, 600);
}

} // namespace

// A tool window that stays on top but never takes focus or activates, so it appears over other
// windows without taking the keyboard from the one the user is typing in.
TMSNPopUp::TMSNPopUp(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("MSN"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_title->setTextFormat(Qt::PlainText);
    // The title sits right of the 16-pixel icon with a 4-pixel gap: x = 8 + 16 + 4 = 28, width =
    // 148 - 28 - 2 = 118.
    m_title->setGeometry(kIconPos.x() + kIconSize + 4, kIconPos.y(), kWidth - kIconPos.x() - kIconSize - 4 - kMargin,
                         kIconSize);
    m_title->setStyleSheet(QStringLiteral("color: #0000FF;"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    // The text comes from peers (names, message summaries): plain text only.
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("lblText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    // The text fills the rest: top = 8 + 16 + 2 = 26, so it is 144 wide and 80 - 26 - 2 = 52 high.
    const int textTop = kIconPos.y() + kIconSize + kMargin;
    m_text->setGeometry(kMargin, textTop, kWidth - 2 * kMargin, kHeight - textTop - kMargin);
    QFont textFont(QStringLiteral("宋体"));
    textFont.setPixelSize(12);
    m_text->setFont(textFont);
    // The :hover rule in the style sheet only takes effect for a widget with hover attributes on.
    m_text->setAttribute(Qt::WA_Hover);
    m_text->setStyleSheet(QStringLiteral("QLabel { color: black; } QLabel:hover { color: #0000FF; }"));

    m_slide.setInterval(kStepMs);
    // Runs every 10 ms. While sliding in, the pop-up moves up 9 pixels without passing its resting
    // line and then starts its stay. While sliding out, it moves down 9 pixels until its top
    // reaches the work area's bottom, and then it hides. For a work area at y 0 that is 1040 high,
    // restY = 1040 - 80 - 2 = 958.
    connect(&m_slide, &QTimer::timeout, this, [this] {
        const QRect area = workArea();
        const int restY = area.y() + area.height() - kHeight - kOffsetY;
        if (m_phase == 1) {
            const int y = qMax(restY, this->y() - kSpeed);
            move(x(), y);
            if (y == restY) {
                m_slide.stop();
                m_phase = 2;
                // The stay starts only once the pop-up is fully in, so the time-out does not
                // include the slide.
                m_stay.start(m_seconds * 1000);
            }
        } else if (m_phase == 3) {
            const int y = this->y() + kSpeed;
            move(x(), y);
            if (y >= area.y() + area.height())
                ClosePopUps();
        } else {
            m_slide.stop();
        }
    });
    m_stay.setSingleShot(true);
    connect(&m_stay, &QTimer::timeout, this, [this] {
        m_phase = 3;
        m_slide.start();
    });
}

void TMSNPopUp::ShowPopUp(const QString &title, const QString &text, int seconds, const QString &linkValue, int tag)
{
    m_title->setText(title);
    m_text->setText(text);
    m_link = linkValue;
    m_tag = tag;
    m_seconds = qMax(1, seconds);
    setWindowTitle(title);

    const QRect area = workArea();
    // The left edge is 16 pixels in from the right of the work area: for a 1920-wide area at x 0
    // it is 1920 - 148 - 16 = 1756.
    const int left = area.x() + area.width() - kWidth - kOffsetX;
    // Only a hidden pop-up is placed below the work area and shown; one already on screen keeps
    // its place and moves on from there.
    if (m_phase == 0) {
        move(left, area.y() + area.height()); // just below the work area
        show();
    }
    raise();
    m_stay.stop();
    // A newer notice while one is shown: back in (or stay in) and count its time afresh.
    if (m_phase == 2) {
        m_stay.start(m_seconds * 1000);
    } else {
        // A hidden pop-up, or one sliding in or out, goes back to sliding in; one sliding out
        // turns round where it is.
        m_phase = 1;
        m_slide.start();
    }
}

void TMSNPopUp::ClosePopUps()
{
    m_slide.stop();
    m_stay.stop();
    m_phase = 0;
    hide();
}

QString TMSNPopUp::title() const
{
    return m_title->text();
}

QString TMSNPopUp::text() const
{
    return m_text->text();
}

void TMSNPopUp::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The link is copied first, so the signal carries the value that was clicked even if a slot
    // shows a new notice and changes m_link.
    const QString link = m_link;
    ClosePopUps();
    emit linkClicked(link);
}

void TMSNPopUp::paintEvent(QPaintEvent *)
{
    // Paints a light-blue-to-white vertical gradient, the application icon at (8, 8) when there is
    // one, and a one-pixel border; the rect is shrunk by one so the right and bottom lines stay
    // inside the widget.
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(153, 204, 255));
    gradient.setColorAt(1, Qt::white);
    p.fillRect(rect(), gradient);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        icon.paint(&p, QRect(kIconPos, QSize(kIconSize, kIconSize)));
    p.setPen(QColor(113, 188, 235));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace qor
