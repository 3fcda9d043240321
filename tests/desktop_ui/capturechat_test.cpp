// SPDX-License-Identifier: GPL-3.0-or-later
// The chat window's capture button: "隐藏当前窗体" hides the window, the
// overlay shows the grabbed screen, and the sent region comes back into the
// window's input box as a picture with exactly that region's pixels.
#include "shellui_fixture.h"

#include "capture/ui/copyscreen.h"
#include "conversations/ui/talkwindow.h"
#include "peers/core/roster.h"
#include "shell/ui/chatwiring.h"
#include "tools/ui/facepicker.h"
#include "widgets/chatinputbox.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace qor;
using namespace qor::test;

namespace {

class CaptureChat : public MainWindowFixture {
protected:
    // Clears the grabber, so later tests capture the real screen again.
    void TearDown() override
    {
        TCopyScreenForm::setGrabber({});
        MainWindowFixture::TearDown();
    }
};

TEST_F(CaptureChat, HideWindowCaptureInsertsTheRegionIntoTheInputBox)
{
    // Fills a 400×300 picture whose pixel values change from one position to the next, so a
    // shifted crop would not match.
    QImage screen(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            screen.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
    // The overlay captures this picture instead of the screen.
    TCopyScreenForm::setGrabber([screen] { return screen; });
    createWindow();
    addColleague(3, QStringLiteral("BBBB00000003"), QStringLiteral("赵六"), QStringLiteral("市场"));
    // Waits longer, up to 10000, for the colleague to appear on the roster.
    ASSERT_TRUE(
        waitUntil([&] { return window->client().roster().user(QStringLiteral("BBBB00000003")) != nullptr; }, 10000));
    TfrmTalk *talk = window->chat().OpenChat(QStringLiteral("BBBB00000003"));
    ASSERT_NE(talk, nullptr);
    auto *button = talk->findChild<QToolButton *>(QStringLiteral("btnCutForm"));
    ASSERT_TRUE(button && button->isEnabled() && button->menu());
    QAction *hide = button->menu()->findChild<QAction *>(QStringLiteral("nHideAndCut"));
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->text(), QStringLiteral("隐藏当前窗体"));
    hide->trigger();
    EXPECT_FALSE(talk->isVisible());
    ASSERT_TRUE(waitUntil([] { return TCopyScreenForm::current() != nullptr; }));
    TCopyScreenForm *form = TCopyScreenForm::current();
    // Dragging from (300, 250) up and to the left to (120, 140) is normalised to a 180×110
    // rectangle at (120, 140), since 300−120 = 180 and 250−140 = 110; Return then sends it.
    QTest::mousePress(form, Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    QTest::mouseMove(form, QPoint(200, 200));
    QTest::mouseMove(form, QPoint(120, 140));
    QTest::mouseRelease(form, Qt::LeftButton, Qt::NoModifier, QPoint(120, 140));
    QTest::keyClick(form, Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return talk->isVisible(); }));
    auto *box = talk->findChild<TChatInputBox *>(QStringLiteral("edtSendMsg"));
    ASSERT_NE(box, nullptr);
    // The picture lands in the input box as a single object whose number leads to the saved file,
    // and that file is compared with the same crop of the picture.
    const QList<int> objects = box->objectNumbers();
    ASSERT_EQ(objects.size(), 1);
    const QString file = TFrmFace::instance().FileOfCode(objects[0]);
    EXPECT_EQ(QImage(file).convertToFormat(QImage::Format_RGB32), screen.copy(120, 140, 180, 110));
}

} // namespace
