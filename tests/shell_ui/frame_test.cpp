// SPDX-License-Identifier: GPL-3.0-or-later
// The borderless frame: docking, the 4-pixel strip, keeping on screen.
#include "shellui_fixture.h"

#include "shell/ui/framebehaviour.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTest>

using namespace qor;
using namespace qor::test;

TEST(Frame, DockFlagsAndPositions)
{
    const QRect screen(0, 0, 1280, 800);
    struct Case {
        QRect window;
        int flags;
        QPoint hidden;
    };
    const Case cases[] = {
        {QRect(0, 100, 278, 632), DockLeft, QPoint(4 - 278, 100)},
        {QRect(500, 0, 278, 632), DockTop, QPoint(500, 4 - 632)},
        {QRect(1280 - 278, 50, 278, 632), DockRight, QPoint(1280 - 4, 50)},
        {QRect(0, 0, 278, 632), DockLeft | DockTop, QPoint(4 - 278, 4 - 632)},
        {QRect(1, 1, 278, 632), 0, QPoint(1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(dockFlags(c.window, screen), c.flags);
        EXPECT_EQ(dockedPosition(c.flags, false, c.window, screen), c.hidden);
        EXPECT_EQ(dockedPosition(c.flags, true, c.window, screen),
                  QPoint(c.flags & DockRight ? 1280 - 278 : (c.flags & DockLeft ? 0 : c.window.x()),
                         c.flags & DockTop ? 0 : c.window.y()));
    }
    // Kept inside while the bottom is above the screen's bottom; not otherwise.
    EXPECT_EQ(keepOnScreen(QPoint(-50, 10), QSize(278, 632), screen), QPoint(0, 10));
    EXPECT_EQ(keepOnScreen(QPoint(1200, -30), QSize(278, 632), screen), QPoint(1280 - 278, 0));
    EXPECT_EQ(keepOnScreen(QPoint(-50, 300), QSize(278, 632), screen), QPoint(-50, 300));
}

class FrameWindow : public MainWindowFixture {};

TEST_F(FrameWindow, DockedAtTheLeftEdgeLeavesAStripAndComesBack)
{
    createWindow();
    const QRect screen = window->frame().screenRect();
    // Moves outside a drag (the display server's own) never dock.
    window->move(0, 0);
    EXPECT_EQ(window->frame().docked(), 0);
    // A drag by the head panel: here without a window manager the window
    // follows the mouse. The offscreen screen is shorter than the window, so
    // the keeping rule does not apply (see the table above); drag exactly to
    // the corner.
    window->move(100, 0);
    QWidget *head = child<QWidget>("pnlHead");
    QTest::mousePress(head, Qt::LeftButton, {}, QPoint(60, 10));
    QMouseEvent drag(QEvent::MouseMove, QPointF(60, 10), QPointF(head->mapToGlobal(QPoint(60, 10)) - QPoint(100, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drag);
    QTest::mouseRelease(window.get(), Qt::LeftButton);
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    EXPECT_EQ(window->frame().docked(), DockLeft | DockTop);
    EXPECT_TRUE(window->frame().autoHideTimer()->isActive());
    QCursor::setPos(screen.center() + QPoint(300, 0));
    ASSERT_TRUE(waitUntil([&] { return window->pos() == QPoint(4 - window->width(), 4 - window->height()); }, 2000));
    QCursor::setPos(QPoint(1, 1)); // onto the strip
    ASSERT_TRUE(waitUntil([&] { return window->pos() == QPoint(0, 0); }, 2000));
    // "打开窗口" stops the auto-hide and pulls the window fully on screen.
    window->nShowFrmClick();
    EXPECT_FALSE(window->frame().autoHideTimer()->isActive());
    EXPECT_EQ(window->pos(), QPoint(1, 1));
}
