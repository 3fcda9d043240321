// SPDX-License-Identifier: GPL-3.0-or-later
// Where tool windows open: on the window they are opened from, else the screen, always on the screen.
#include "widgets/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using namespace qor;

namespace {
QRect area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}
} // namespace

TEST(WindowPlacement, OnTheWindowItIsOpenedFromElseTheScreenAndNeverOffIt)
{
    QWidget near;
    near.setGeometry(QRect(area().topLeft() + QPoint(100, 80), QSize(300, 200)));
    near.show();
    const QSize size(120, 60);
    // Centred on the window it opens from.
    EXPECT_EQ(QRect(placedPosition(size, &near), size).center(), near.frameGeometry().center());
    // No window, or a hidden one: centred on the screen.
    EXPECT_EQ(QRect(placedPosition(size, nullptr), size).center(), area().center());
    QWidget hidden;
    EXPECT_EQ(placedPosition(size, &hidden), placedPosition(size, nullptr));
    // A window near the screen's corner: the new one is moved back inside.
    near.move(area().right() - 50, area().bottom() - 30);
    const QRect r(placedPosition(QSize(400, 300), &near), QSize(400, 300));
    EXPECT_TRUE(area().contains(r)) << r.x() << "," << r.y();
    // Larger than the screen: its top left corner stays on it.
    EXPECT_EQ(placedPosition(area().size() * 2, nullptr), area().topLeft());
}

TEST(WindowPlacement, AHiddenWindowIsPlacedAnOpenOneStaysWhereTheUserPutIt)
{
    QWidget tool;
    tool.resize(200, 100);
    tool.move(area().topLeft()); // where a window made and never placed would open
    // Placed by the size it has before its first showing (its frame is not known yet).
    const QPoint expected = placedPosition(tool.frameGeometry().size(), nullptr);
    showPlaced(tool);
    EXPECT_TRUE(tool.isVisible());
    EXPECT_EQ(tool.pos(), expected);
    EXPECT_NE(tool.pos(), area().topLeft());
    const QPoint moved = area().topLeft() + QPoint(10, 20);
    tool.move(moved);
    showPlaced(tool);
    EXPECT_EQ(tool.pos(), moved);
    // Hidden again, it opens placed once more.
    tool.hide();
    showPlaced(tool);
    EXPECT_NE(tool.pos(), moved);
}
