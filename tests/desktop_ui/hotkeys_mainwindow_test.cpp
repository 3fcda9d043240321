// SPDX-License-Identifier: GPL-3.0-or-later
// The two global hot keys through the whole main window, pressed on a private
// X server: the screenshot key opens the capture overlay, the message key acts
// as the tray icon's double click.
#include "privatedisplay.h"
#include "shellui_fixture.h"

#include "capture/ui/copyscreen.h"
#include "common/datafolders.h"
#include "store/dbupdate.h"
#include "store/sysinfo.h"

#include <QImage>
#include <QTest>

using namespace qor;
using namespace qor::test;

namespace {

constexpr quint16 kCtrlAlt = 0x4000 | 0x8000;

class MainWindowHotKeys : public MainWindowFixture {
protected:
    void TearDown() override
    {
        TCopyScreenForm::setGrabber({});
        MainWindowFixture::TearDown();
    }
};

TEST_F(MainWindowHotKeys, ScreenshotKeyOpensTheCaptureAndMessageKeyActsAsTheTrayDoubleClick)
{
    PrivateDisplay display;
    if (!display.up())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
    TQorSysInfo info;
    ASSERT_TRUE(dm.LoadSettings(info));
    info.S_MsgHotKey = kCtrlAlt | 'M';
    info.S_ScreenShot = kCtrlAlt | 'P';
    ASSERT_TRUE(dm.SaveSystemSettings(info));
    QImage screen(320, 200, QImage::Format_RGB32);
    screen.fill(Qt::darkCyan);
    TCopyScreenForm::setGrabber([screen] { return screen; });
    createWindow();

    ASSERT_TRUE(display.press(QStringLiteral("ctrl+alt+p")));
    ASSERT_TRUE(waitUntil([] { return TCopyScreenForm::current() && TCopyScreenForm::current()->isVisible(); }));
    EXPECT_EQ(TCopyScreenForm::current()->screenPicture().size(), screen.size());
    QTest::keyClick(TCopyScreenForm::current(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return TCopyScreenForm::current() == nullptr; }));

    // Hidden (as in the tray), the window comes back on the message key.
    window->hide();
    ASSERT_FALSE(window->isVisible());
    ASSERT_TRUE(display.press(QStringLiteral("ctrl+alt+m")));
    EXPECT_TRUE(waitUntil([this] { return window->isVisible(); }));
}

} // namespace
