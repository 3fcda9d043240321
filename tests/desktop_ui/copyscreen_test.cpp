// SPDX-License-Identifier: GPL-3.0-or-later
// The capture overlay over a known picture standing in for the screen:
// dragging, moving, sending and cancelling, checked pixel by pixel.
#include "testsupport.h"

#include "capture/ui/copyscreen.h"
#include "common/datafolders.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

// A picture whose pixels differ from their neighbours.
QImage pattern()
{
    // A 640×480 picture; the blue channel (7x+3y) % 256 changes at every step in x and in y.
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256));
    return image;
}

class CopyScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved captures go to the temp folder, so it must exist.
        QDir().mkpath(paths::tempFolder());
        TCopyScreenForm::setGrabber([] { return pattern(); });
        // The owner is shown, so the test can check that it is visible again after the capture.
        owner.show();
    }
    void TearDown() override
    {
        // Closes any overlay still open, because start() refuses a new one while another exists.
        if (TCopyScreenForm *f = TCopyScreenForm::current())
            f->close();
        QApplication::processEvents();
        TCopyScreenForm::setGrabber({});
    }
    TCopyScreenForm *start()
    {
        // Each path the overlay hands back is collected in sent.
        return TCopyScreenForm::start(&owner, QStringLiteral("AAAA00000001"),
                                      [this](const QString &path) { sent << path; });
    }
    static void drag(QWidget *w, QPoint from, QPoint to)
    {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
        // A move through the midpoint between press and release, so the overlay sees a real drag.
        QTest::mouseMove(w, (from + to) / 2);
        QTest::mouseMove(w, to);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
    }

    TempDataRoot root;
    QWidget owner;
    QStringList sent;
};

TEST(AdjustBrightness, ClampsEachColourAndKeepsAlpha)
{
    // Brightness −50: 10 becomes 0 after clamping, 60 becomes 10, 255 becomes 205 and the alpha of
    // 7 is kept; 49 and 50 become 0 and 51 becomes 1. Brightness +50: 250 clamps to 255, 0 becomes
    // 50 and 128 becomes 178.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 60, 255, 7));
    image.setPixel(1, 0, qRgba(49, 50, 51, 255));
    image.setPixel(2, 0, qRgba(250, 0, 128, 128));
    const QImage dark = AdjustBrightness(image, -50);
    EXPECT_EQ(dark.pixel(0, 0), qRgba(0, 10, 205, 7));
    EXPECT_EQ(dark.pixel(1, 0), qRgba(0, 0, 1, 255));
    const QImage bright = AdjustBrightness(image, 50);
    EXPECT_EQ(bright.pixel(2, 0), qRgba(255, 50, 178, 128));
}

TEST_F(CopyScreen, ADraggedRectangleIsSentWithExactlyItsPixelsInEitherDirection)
{
    const QImage screen = pattern();
    // Both drag directions must give the same rectangle: 150−40 = 110 and 220−130 = 90. Space
    // sends the forward case and Return the backwards one, so both keys are covered.
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards);
        sent.clear();
        TCopyScreenForm *form = start();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->phase(), TCopyScreenForm::NoSelection);
        QTest::keyClick(form, Qt::Key_Space); // nothing selected: nothing happens
        EXPECT_TRUE(sent.isEmpty());
        if (backwards)
            drag(form, QPoint(150, 220), QPoint(40, 130));
        else
            drag(form, QPoint(40, 130), QPoint(150, 220));
        EXPECT_EQ(form->phase(), TCopyScreenForm::Selected);
        EXPECT_EQ(form->selection(), QRect(40, 130, 110, 90));
        EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("LblSizeInfo"))->text(),
                  QStringLiteral("选区大小：110 × 90"));
        // What is shown: bright inside the selection, darkened outside.
        const QImage shown = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // (100, 180) lies inside the selection and (300, 300) outside it.
        EXPECT_EQ(shown.pixel(100, 180), screen.pixel(100, 180));
        EXPECT_EQ(shown.pixel(300, 300), AdjustBrightness(screen, -50).pixel(300, 300));
        EXPECT_NE(shown.pixel(300, 300), screen.pixel(300, 300));
        QTest::keyClick(form, backwards ? Qt::Key_Return : Qt::Key_Space);
        ASSERT_EQ(sent.size(), 1);
        // The file is named in the temp folder after the key passed to start(), is a .bmp, is also
        // put on the clipboard, and the overlay closes afterwards.
        EXPECT_TRUE(sent[0].startsWith(paths::tempFolder() + QStringLiteral("AAAA00000001")));
        EXPECT_TRUE(sent[0].endsWith(QStringLiteral(".bmp")));
        const QImage saved = QImage(sent[0]).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(saved, screen.copy(40, 130, 110, 90));
        EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), saved);
        EXPECT_TRUE(waitUntil([] { return TCopyScreenForm::current() == nullptr; }));
        EXPECT_TRUE(owner.isVisible());
    }
}

TEST_F(CopyScreen, MovingStopsAtTheEdgesAndADoubleClickSends)
{
    TCopyScreenForm *form = start();
    ASSERT_NE(form, nullptr);
    // The first drag selects a 40×30 rectangle at (20, 130); the second drag starts inside it and
    // moves it by (30, 10) to (50, 140).
    drag(form, QPoint(20, 130), QPoint(60, 160));
    drag(form, QPoint(40, 140), QPoint(70, 150)); // moved right by 30, down by 10
    EXPECT_EQ(form->selection(), QRect(50, 140, 40, 30));
    // 29 to the left, then a step that would pass the left edge: refused.
    QTest::mousePress(form, Qt::LeftButton, Qt::NoModifier, QPoint(80, 150));
    QTest::mouseMove(form, QPoint(51, 150));
    QTest::mouseMove(form, QPoint(22, 150));
    QTest::mouseRelease(form, Qt::LeftButton, Qt::NoModifier, QPoint(22, 150));
    // The first step moves the rectangle from x 50 to 50−29 = 21. The next step would put it at
    // 21−29 = −8, so that step is dropped as a whole and not clamped to 0.
    EXPECT_EQ(form->selection(), QRect(21, 140, 40, 30));
    // A double click inside the selection sends it.
    QTest::mouseDClick(form, Qt::LeftButton, Qt::NoModifier, QPoint(40, 150));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QImage(sent[0]).convertToFormat(QImage::Format_RGB32), pattern().copy(21, 140, 40, 30));
}

TEST_F(CopyScreen, RightClickDropsTheSelectionThenCloses_OneOverlayAtATime)
{
    TCopyScreenForm *form = start();
    ASSERT_NE(form, nullptr);
    // A second start while an overlay is open gives null.
    EXPECT_EQ(start(), nullptr);
    drag(form, QPoint(10, 10), QPoint(30, 30));
    // The first right-click only drops the selection and leaves the overlay open; the second one
    // closes it, after which start() works again.
    QTest::mouseClick(form, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(form->phase(), TCopyScreenForm::NoSelection);
    EXPECT_EQ(TCopyScreenForm::current(), form);
    EXPECT_TRUE(form->infoText().contains(QStringLiteral("按鼠标右键退出")));
    QTest::mouseClick(form, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(waitUntil([] { return TCopyScreenForm::current() == nullptr; }));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_NE(start(), nullptr);
}

} // namespace
