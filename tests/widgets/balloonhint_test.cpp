// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/balloonhint.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

#include "testsupport.h"

using namespace qor;

namespace {

// A 32x32 icon for tests that need one present; QIcon() stands for no icon.
QIcon someIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

} // namespace

TEST(BalloonHint, MeasureBalloonAddsMarginsAndTheIconToTheTextBlock)
{
    const QString text = QStringLiteral("消息内容不能为空！\n第二行");
    for (const int pixelSize : {6, 12, 30}) {
        SCOPED_TRACE(pixelSize);
        TUserHintWindow hint;
        QFont font = hint.font();
        font.setPixelSize(pixelSize);
        hint.setFont(font);
        const QFontMetrics fm(font);
        // Leading is the font height beyond the pixel size, never negative.
        const int leading = qMax(0, fm.height() - QFontInfo(font).pixelSize());
        // Leading appears between the lines only: with height 14 and leading 2, two lines take
        // 2*(14+2)-2 = 30.
        const int twoLines = 2 * (fm.height() + leading) - leading;
        // The expected width counts the longest line plus a trailing ideographic space, as
        // MeasureBalloon measures it.
        const int widest = fm.horizontalAdvance(QStringLiteral("消息内容不能为空！　"));

        // With an icon the height never drops below 32, and the width adds 20 plus margins of 4 on
        // each side and between icon and text.
        const QSize withIcon = hint.MeasureBalloon(text, true);
        EXPECT_EQ(withIcon.height(), qMax(twoLines + 12, 32));
        EXPECT_GE(withIcon.height(), 32);
        EXPECT_EQ(withIcon.width(), widest + 3 * 4 + 20);

        const QSize plain = hint.MeasureBalloon(text, false);
        EXPECT_EQ(plain.height(), twoLines + 12);
        EXPECT_EQ(plain.width(), widest + 2 * 4);
    }
}

// The plain outline is the body with 3 px cuts at the top corners and 4 px cuts at the bottom. A
// tail puts a 10 px base on the bottom edge with its tip at the point. For point (200,150) on body
// (100,100,120,40) the local x is 100, right of the centre 60, so the base runs 90..100 with the
// tip at (100,50), and the window grows to height 50.
TEST(BalloonHint, TheOutlineHasATailOnlyWhenThePointLiesBelowTheBodyAndWithinIt)
{
    const auto plain = [](int w, int h) {
        return QPolygon({{3, 0}, {w - 3, 0}, {w, 3}, {w, h - 4}, {w - 4, h}, {4, h}, {0, h - 4}, {0, 3}, {3, 0}});
    };
    const auto withTail = [](int w, int h, int baseLeft, int baseRight, QPoint tip) {
        return QPolygon({{3, 0},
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
    };
    // A narrow body of width 16 has centre 8. Point x 110 is local 10, so the base would run 0..10
    // and is clamped to 3..10. Point x 106 is local 6, so the base would run 6..16 and is clamped
    // to 6..13.
    const QRect body(100, 100, 120, 40);
    const QRect narrow(100, 100, 16, 40);
    struct Case {
        QRect body;
        QPoint point;
        QPolygon outline;
        QRect window;
    } cases[] = {
        // Right of the centre: the base runs 10 px to the left of the point.
        {body, {200, 150}, withTail(120, 40, 90, 100, {100, 50}), QRect(100, 100, 120, 50)},
        {body, {218, 145}, withTail(120, 40, 108, 118, {118, 45}), QRect(100, 100, 120, 45)},
        // Left of the centre: 10 px to the right.
        {body, {110, 150}, withTail(120, 40, 10, 20, {10, 50}), QRect(100, 100, 120, 50)},
        // The base stays 3 px inside the body's edges.
        {narrow, {110, 150}, withTail(16, 40, 3, 10, {10, 50}), QRect(100, 100, 16, 50)},
        {narrow, {106, 150}, withTail(16, 40, 6, 13, {6, 50}), QRect(100, 100, 16, 50)},
        // Outside the body horizontally, not below it, or no point at all: no tail.
        {body, {250, 150}, plain(120, 40), body},
        {body, {99, 150}, plain(120, 40), body},
        {body, {150, 120}, plain(120, 40), body},
        {body, {0, 0}, plain(120, 40), body},
    };
    // One window serves every case; each ShowBalloonRect replaces the outline and geometry left by
    // the one before.
    TUserHintWindow hint;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.point.x()).arg(c.point.y()).toStdString());
        hint.ShowBalloonRect(c.body, c.point, QIcon(), QStringLiteral("提示"));
        EXPECT_EQ(hint.outline(), c.outline);
        EXPECT_EQ(hint.geometry(), c.window);
        EXPECT_TRUE(hint.isVisible());
    }
}

// The body takes the measured size, sits 30 px left of the point with its bottom 10 px above it,
// and the window adds those 10 px for the tail. In window coordinates the tip is therefore (30,
// height+10), exactly the point.
TEST(BalloonHint, ShowBalloonPutsTheBodyTenPixelsAboveThePointAndOffsetToTheLeft)
{
    TUserHintWindow hint;
    const QString text = QStringLiteral("对方已下线，不能发送消息！");
    const QSize size = hint.MeasureBalloon(text, true);
    hint.ShowBalloon(QPoint(300, 400), 30, someIcon(), text);
    EXPECT_EQ(hint.geometry(), QRect(270, 400 - 10 - size.height(), size.width(), size.height() + 10));
    EXPECT_EQ(hint.text(), text);
    // The tail ends at the point.
    EXPECT_TRUE(hint.outline().contains(QPoint(30, size.height() + 10)));
    EXPECT_TRUE(hint.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(hint.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    hint.HideBalloon();
    EXPECT_FALSE(hint.isVisible());
}

// Starts at 500 ms; any value below 1 becomes 1. With 0, clamped to 1 ms, the balloon hides itself
// almost at once after showing.
TEST(BalloonHint, TheDisplayTimeIsAtLeastOneMillisecondAndHidesTheBalloon)
{
    TUserHintWindow hint;
    EXPECT_EQ(hint.balloonTime(), 500);
    const struct {
        int set, expected;
    } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {1500, 1500}};
    for (const auto &c : cases) {
        hint.SetBalloonTime(c.set);
        EXPECT_EQ(hint.balloonTime(), c.expected) << c.set;
    }
    hint.SetBalloonTime(0);
    hint.ShowBalloon(QPoint(300, 300), 30, QIcon(), QStringLiteral("你不能频繁使用闪屏振动！"));
    EXPECT_TRUE(hint.isVisible());
    EXPECT_TRUE(test::waitUntil([&] { return !hint.isVisible(); }));
}
