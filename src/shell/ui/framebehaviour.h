// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace qor {

// Docking flags of the main window: at the left, top or right screen edge.
enum DockFlag { DockLeft = 1, DockTop = 2, DockRight = 4 };
int dockFlags(const QRect &window, const QRect &screen);
// Where a moved window stays: inside the screen while its bottom is above the
// screen's bottom; unchanged otherwise.
QPoint keepOnScreen(const QPoint &topLeft, const QSize &size, const QRect &screen);
// Position of a docked window: fully shown at its edge, or slid away leaving
// a 4-pixel strip.
QPoint dockedPosition(int flags, bool shown, const QRect &window, const QRect &screen);
// The rounded outline of the borderless window (10 x 10 corners).
QRegion roundedRegion(const QSize &size);

// The borderless main window's frame: docking with auto-hide (`tmr1`, 100 ms),
// dragging by the head panel, resizing from the resize zones and the rounded
// outline. Lives on the GUI thread.
class TFrameBehaviour : public QObject {
    Q_OBJECT
public:
    static constexpr int kStrip = 4;

    explicit TFrameBehaviour(QWidget *window);

    // Moves the window without the on-screen rule (placing at start-up, the
    // 4-pixel strip).
    void place(const QPoint &topLeft);
    int docked() const { return m_dock; }
    QTimer *autoHideTimer() { return &m_tmr1; }
    void setResizeAllowed(bool on) { m_resizeAllowed = on; }
    bool resizeAllowed() const { return m_resizeAllowed; }
    // Starts a caption drag of the window (system move, else follow the mouse).
    void startDrag(const QPoint &globalPos);
    // Starts sizing the window from edges (system resize, else follow the mouse).
    void startResize(Qt::Edges edges, const QPoint &globalPos);
    // The auto-hide step run every 100 ms while docked.
    void autoHideStep();
    // Screen of the window (geometry of the whole screen).
    QRect screenRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moved();

    QWidget *m_window;
    QTimer m_tmr1;
    // Moves count as the user's only during a drag (and shortly after, while
    // a window manager finishes it): the display server also reports moves
    // of its own, e.g. while the window is mapped.
    bool m_userMove = false;
    QTimer m_moveSettle;
    int m_dock = 0;
    bool m_placing = false;
    bool m_resizeAllowed = false;
    // Manual drag or resize where the platform has no window manager to do it.
    enum class Manual { None, Drag, Resize } m_manual = Manual::None;
    Qt::Edges m_edges;
    QPoint m_startMouse;
    QRect m_startGeometry;
};

// A resize zone of the borderless window: a 3-pixel margin inside it gives
// the zones; right, bottom and bottom-right show sizing cursors.
class TResizeZone : public QWidget {
    Q_OBJECT
public:
    TResizeZone(TFrameBehaviour &frame, const QString &name, QWidget *parent);
    Qt::Edges edgesAt(const QPoint &pos) const;

protected:
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    TFrameBehaviour &m_frame;
};

} // namespace qor
