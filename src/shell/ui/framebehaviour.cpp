// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui/framebehaviour.h"

#include "widgets/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

namespace qor {

// Matching is exact, so a window one pixel away from an edge is not docked. The right test uses
// left + width, which is one past right(). On a screen 1280 wide at x 0, a window at x 1000 with
// width 280 gives 1280 and is docked right. A window as wide as the screen gets both DockLeft and
// DockRight.
int dockFlags(const QRect &window, const QRect &screen)
{
    int flags = 0;
    if (window.left() == screen.left())
        flags |= DockLeft;
    if (window.top() == screen.top())
        flags |= DockTop;
    if (window.left() + window.width() == screen.left() + screen.width())
        flags |= DockRight;
    return flags;
}

QPoint keepOnScreen(const QPoint &topLeft, const QSize &size, const QRect &screen)
{
    // Bottom test example: on a screen at top 0 with height 800, a window at y 400 with height 400
    // gives 800 >= 800, so it is returned unchanged. Otherwise each axis is clamped: a 300-wide
    // window at x 1100 on that 1280-wide screen moves to x 980.
    if (topLeft.y() + size.height() >= screen.bottom() + 1)
        return topLeft;
    return QPoint(qBound(screen.left(), topLeft.x(), screen.left() + screen.width() - size.width()),
                  qBound(screen.top(), topLeft.y(), screen.top() + screen.height() - size.height()));
}

QPoint dockedPosition(int flags, bool shown, const QRect &window, const QRect &screen)
{
    // When hidden, only kStrip pixels stay on screen. A 300-wide window docked left at screen x 0
    // goes to x -296. Docked right, its left edge sits 4 pixels inside the right edge. Right is
    // applied after left, so it wins when both are set.
    QPoint p = window.topLeft();
    const int strip = TFrameBehaviour::kStrip;
    if (flags & DockLeft)
        p.setX(shown ? screen.left() : screen.left() + strip - window.width());
    if (flags & DockTop)
        p.setY(shown ? screen.top() : screen.top() + strip - window.height());
    if (flags & DockRight)
        p.setX(shown ? screen.left() + screen.width() - window.width() : screen.left() + screen.width() - strip);
    return p;
}

QRegion roundedRegion(const QSize &size)
{
    QPainterPath path;
    // The path is one pixel larger than the widget each way, with a corner radius of 5. It is
    // flattened to an integer polygon to build the mask region.
    path.addRoundedRect(QRectF(0, 0, size.width() + 1, size.height() + 1), 5, 5);
    return QRegion(path.toFillPolygon().toPolygon());
}

// The object is parented to the window, so it is deleted with it. Everything runs from the event
// filter on that same window. The auto-hide timer is not started here; moved() or window
// deactivation starts it.
TFrameBehaviour::TFrameBehaviour(QWidget *window) : QObject(window), m_window(window)
{
    m_tmr1.setObjectName(QStringLiteral("tmr1"));
    m_tmr1.setInterval(100);
    connect(&m_tmr1, &QTimer::timeout, this, &TFrameBehaviour::autoHideStep);
    m_moveSettle.setSingleShot(true);
    m_moveSettle.setInterval(2000);
    // After 2 s without a move, the user-move flag drops, unless a manual drag still holds the
    // mouse.
    connect(&m_moveSettle, &QTimer::timeout, this, [this] {
        if (m_manual != Manual::Drag)
            m_userMove = false;
    });
    window->installEventFilter(this);
}

QRect TFrameBehaviour::screenRect() const
{
    // Falls back to the primary screen. If there is no screen at all, a fixed rectangle is used.
    const QScreen *s = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1280, 800);
}

void TFrameBehaviour::place(const QPoint &topLeft)
{
    // The flag is raised around the move so that a Move event delivered during the call is not
    // handled as a user move.
    m_placing = true;
    m_window->move(topLeft);
    m_placing = false;
}

void TFrameBehaviour::moved()
{
    const QRect screen = screenRect();
    // The window is clamped first and the dock flags are computed from the clamped geometry. A
    // window pushed against an edge therefore docks there.
    const QPoint kept = keepOnScreen(m_window->pos(), m_window->size(), screen);
    if (kept != m_window->pos())
        place(kept);
    m_dock = dockFlags(m_window->geometry(), screen);
    if (m_dock)
        m_tmr1.start();
    else
        m_tmr1.stop();
}

void TFrameBehaviour::autoHideStep()
{
    // The timer stops itself once the window is no longer docked or not visible.
    if (!m_dock || !m_window->isVisible()) {
        m_tmr1.stop();
        return;
    }
    const QPoint cursor = QCursor::pos();
    const QWidget *under = QApplication::widgetAt(cursor);
    // Either test counts as over: the cursor inside the frame, or over any widget whose top-level
    // window is this one.
    const bool over = m_window->frameGeometry().contains(cursor) || (under && under->window() == m_window);
    const QPoint target = dockedPosition(m_dock, over, m_window->geometry(), screenRect());
    // The window moves only when the target differs, so a settled window produces no moves on each
    // tick.
    if (target != m_window->pos())
        place(target);
}

void TFrameBehaviour::startDrag(const QPoint &globalPos)
{
    // The flag and settle timer are set before a system move starts, so the Move events it
    // produces run moved().
    m_userMove = true;
    m_moveSettle.start();
    if (QWindow *w = m_window->windowHandle(); w && w->startSystemMove())
        return;
    m_manual = Manual::Drag;
    m_startMouse = globalPos;
    m_startGeometry = m_window->geometry();
    m_window->grabMouse();
}

void TFrameBehaviour::startResize(Qt::Edges edges, const QPoint &globalPos)
{
    // Ignored when resizing is switched off or when the press is on no edge.
    if (!m_resizeAllowed || !edges)
        return;
    if (QWindow *w = m_window->windowHandle(); w && w->startSystemResize(edges))
        return;
    m_manual = Manual::Resize;
    m_edges = edges;
    m_startMouse = globalPos;
    m_startGeometry = m_window->geometry();
    m_window->grabMouse();
}

bool TFrameBehaviour::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Move:
        // Only user moves run moved(). Each one restarts the 2 s settle timer, so the flag lasts
        // while moves keep arriving.
        if (!m_placing && m_userMove) {
            moved();
            m_moveSettle.start();
        }
        break;
    case QEvent::Resize:
        // The outline depends on the size, so the mask is rebuilt on every resize.
        m_window->setMask(roundedRegion(m_window->size()));
        break;
    case QEvent::WindowDeactivate:
        // Pops one override cursor when the window loses activation, and resumes auto-hide polling
        // if the window is docked.
        QApplication::restoreOverrideCursor();
        if (m_dock)
            m_tmr1.start();
        break;
    case QEvent::MouseMove:
        if (m_manual != Manual::None) {
            // The offset is measured from the press point and applied to the starting geometry,
            // not added step by step. A press at (500,20) with the mouse now at (530,25) gives d =
            // (30,5).
            const QPoint d = static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_startMouse;
            if (m_manual == Manual::Drag) {
                m_window->move(m_startGeometry.topLeft() + d);
            } else {
                QRect g = m_startGeometry;
                if (m_edges & Qt::RightEdge)
                    g.setRight(g.right() + d.x());
                if (m_edges & Qt::BottomEdge)
                    g.setBottom(g.bottom() + d.y());
                if (m_edges & Qt::LeftEdge)
                    g.setLeft(g.left() + d.x());
                if (m_edges & Qt::TopEdge)
                    g.setTop(g.top() + d.y());
                const QSize min = m_window->minimumSize();
                // A step that would go below the minimum size is dropped entirely, so the window
                // keeps its last valid geometry instead of being clamped.
                if (g.width() >= min.width() && g.height() >= min.height())
                    m_window->setGeometry(g);
            }
            // Mouse events are consumed during a manual drag or resize, so the widgets underneath
            // do not get them.
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_manual != Manual::None) {
            // Release ends the manual mode, drops the grab and restarts the settle timer, so the
            // move flag lasts another 2 s.
            m_manual = Manual::None;
            m_window->releaseMouse();
            m_moveSettle.start();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

// ---- resize zones ----------------------------------------------------------------

TResizeZone::TResizeZone(TFrameBehaviour &frame, const QString &name, QWidget *parent) : QWidget(parent), m_frame(frame)
{
    setObjectName(name);
    setMouseTracking(true);
}

Qt::Edges TResizeZone::edgesAt(const QPoint &pos) const
{
    constexpr int margin = 3;
    Qt::Edges e;
    // Right is checked before left and bottom before top, so a zone narrower than 6 pixels reports
    // right or bottom.
    if (pos.x() >= width() - margin)
        e |= Qt::RightEdge;
    else if (pos.x() < margin)
        e |= Qt::LeftEdge;
    if (pos.y() >= height() - margin)
        e |= Qt::BottomEdge;
    else if (pos.y() < margin)
        e |= Qt::TopEdge;
    return e;
}

void TResizeZone::mouseMoveEvent(QMouseEvent *e)
{
    const Qt::Edges edges = edgesAt(e->position().toPoint());
    // Left and top edges get no cursor, but a press on them still starts a resize.
    if (edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == Qt::RightEdge)
        setCursor(Qt::SizeHorCursor);
    else if (edges == Qt::BottomEdge)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void TResizeZone::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_frame.startResize(edgesAt(e->position().toPoint()), e->globalPosition().toPoint());
}

void TResizeZone::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme::kFrame);
    // Zones of at most 10 x 10 pixels get six dots: three along the bottom row, two in the row
    // above and one at the top right.
    if (width() <= 10 && height() <= 10) { // the grip: three dots of a corner
        p.setPen(theme::kBorder);
        for (int i = 0; i < 3; ++i)
            p.drawPoint(width() - 2 - 3 * i, height() - 2);
        p.drawPoint(width() - 2, height() - 5);
        p.drawPoint(width() - 5, height() - 5);
        p.drawPoint(width() - 2, height() - 8);
    }
}

} // namespace qor
