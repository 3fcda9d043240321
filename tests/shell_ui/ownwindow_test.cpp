// SPDX-License-Identifier: GPL-3.0-or-later
// The main window itself: first show, own card, closing, autorun.
#include "shellui_fixture.h"

#include "common/datafolders.h"
#include "settings/ui/autostart.h"
#include "shell/ui/framebehaviour.h"
#include "store/dbupdate.h"
#include "store/sysinfo.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace qor;
using namespace qor::test;

// The fixture adds nothing to MainWindowFixture; it only names the suite.
class MainWindow : public MainWindowFixture {};

TEST_F(MainWindow, FirstShowPlacesTheWindowAndFillsTheStatusBar)
{
    createWindow();
    const QRect screen = window->screen()->geometry();
    // First show places the window 50 pixels from the screen's right edge: on a 1280-wide screen
    // with the 278-pixel width, x = 1280 - 278 - 50 = 952.
    EXPECT_EQ(window->x(), screen.width() - window->width() - 50);
    EXPECT_EQ(window->size(), QSize(278, 632));
    EXPECT_EQ(window->minimumSize(), QSize(278, 600));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // The status bar shows the window's own loopback address, number 2 in the fixture's numbering.
    EXPECT_EQ(child<QLabel>("lbIP")->text(), QStringLiteral("IP:") + loopbackAddress(2));
    EXPECT_EQ(child<QLineEdit>("edtSeachFriend")->height(), 17);
    // The frameless window is clipped by a mask that must match roundedRegion for its current
    // size.
    EXPECT_EQ(window->mask(), roundedRegion(window->size()));
    EXPECT_TRUE(child<QWidget>("pnlFriend")->isVisible());
    // An online count of 1 is the own entry alone, because no colleague has been added yet.
    EXPECT_EQ(child<QLabel>("lbMyFriend")->text(), QStringLiteral("我的好友(在线人数: 1)"));
    EXPECT_TRUE(window->frame().resizeAllowed());
}

TEST_F(MainWindow, StartedMinimisedComesBackFromTheLeft)
{
    // The settings are saved before createWindow, so the window starts with S_IsMinRun and
    // S_AutoRun already on.
    ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
    TQorSysInfo s;
    ASSERT_TRUE(dm.LoadSettings(s));
    s.S_IsMinRun = true;
    s.S_AutoRun = true;
    ASSERT_TRUE(dm.SaveSystemSettings(s));
    dm.CloseDatabase();
    createWindow();
    // Started minimised, the window is parked at x = -1000, left of the screen.
    EXPECT_EQ(window->x(), -1000);
    window->hideToTray(); // no tray here: minimised, not gone
    EXPECT_TRUE(window->isMinimized());
    // nShowFrmClick brings it back to the first-show position 50 pixels from the right edge and
    // clears the minimised state.
    window->nShowFrmClick();
    const QRect screen = window->screen()->geometry();
    EXPECT_EQ(window->x(), screen.width() - window->width() - 50);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    // Autorun: the XDG entry names the program.
    QFile entry(autostartFile());
    // The autostart entry exists because S_AutoRun was saved above; it must open with the
    // desktop-entry group header and quote the program path in Exec.
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << autostartFile().toStdString();
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/qor/Qor\"")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
}

TEST_F(MainWindow, StatusMenuAndSignatureEditor)
{
    createWindow();
    // This colleague has an empty department.
    TQorClient &zhang = addColleague(3, QStringLiteral("BBBB00000002"), QStringLiteral("张三"), QString());
    // Both sides must count two online, the own entry plus the other one, before the status change
    // can be seen by the colleague.
    ASSERT_TRUE(
        waitUntil([&] { return window->client().roster().onlineCount() == 2 && zhang.roster().onlineCount() == 2; }));
    auto *status = child<QLabel>("lbSelfStatus");
    // The label holds the PC name followed by the status and a dropdown mark, set as plain text.
    EXPECT_EQ(status->text(), QStringLiteral("mainpc[在线▼]"));
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    auto *menu = window->findChild<QMenu *>(QStringLiteral("pmStatus"));
    ASSERT_NE(menu, nullptr);
    QStringList words;
    for (QAction *a : menu->actions())
        words << a->text();
    // The status menu offers five actions in this fixed order.
    EXPECT_EQ(words, (QStringList{QStringLiteral("在线"), QStringLiteral("离开"), QStringLiteral("忙碌"),
                                  QStringLiteral("工作"), QStringLiteral("隐身")}));
    QTest::mouseClick(status, Qt::LeftButton);
    EXPECT_TRUE(menu->isVisible());
    // Index 3 is the fourth action; afterwards the label, the check marks and the own tree node
    // all show the new status, and only that action is checked.
    menu->actions().at(3)->trigger();
    menu->hide();
    EXPECT_EQ(status->text(), QStringLiteral("mainpc[工作▼]"));
    EXPECT_TRUE(menu->actions().at(3)->isChecked());
    EXPECT_FALSE(menu->actions().at(0)->isChecked());
    // The own node, the first child of the first folder, shows the new status in brackets in place
    // of the PC name.
    EXPECT_EQ(tree("tvMyFriend")->topLevelItem(0)->child(0)->text(0), QStringLiteral("mainpc[工作]"));
    // Choosing the action at index 3 reaches the colleague as card status 4, so here the menu
    // index and the status value differ by one.
    ASSERT_TRUE(waitUntil([&] { return zhang.roster().user(windowMac)->card.status == 4; }));

    auto *line = child<QLabel>("lvUserSign");
    auto *editor = child<QLineEdit>("edtUserSign");
    // An empty signature shows a placeholder in italics.
    EXPECT_EQ(line->text(), QStringLiteral("编辑个性签名"));
    EXPECT_TRUE(line->font().italic());
    QTest::mouseClick(line, Qt::LeftButton);
    ASSERT_TRUE(editor->isVisible());
    // The editor opens empty instead of holding the placeholder, and takes at most 80 characters.
    EXPECT_EQ(editor->text(), QString());
    EXPECT_EQ(editor->maxLength(), 80);
    // Text that looks like markup is typed so the test can check it is stored and shown exactly as
    // typed.
    QTest::keyClicks(editor, QStringLiteral("<i>today</i>"));
    // A click elsewhere in the window ends the edit.
    QTest::mouseClick(tree("tvMyFriend")->viewport(), Qt::LeftButton, {}, QPoint(5, 200));
    // After the edit ends, the label shows the typed tags in plain text without italics, the own
    // card holds the text, and the colleague receives it.
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("<i>today</i>"));
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_FALSE(line->font().italic());
    EXPECT_EQ(window->client().ownCard().card().UserSign, QStringLiteral("<i>today</i>"));
    ASSERT_TRUE(
        waitUntil([&] { return zhang.roster().user(windowMac)->card.UserSign == QStringLiteral("<i>today</i>"); }));

    // A long name and signature are cut with "…" inside the window's width, never the status mark,
    // and shown whole in their tooltips.
    const int width = window->width();
    const QString sign = QString(40, QChar(0x957F)); // 长 x 40: the 80 bytes the wire carries
    window->client().ownCard().SetSignature(sign);
    TUserCard own = window->client().ownCard().card();
    own.UserName = QString(10, QChar(0x540D)); // 名 x 10
    window->client().ownCard().UpdateOwnCard(own);
    // At minimum width (278 pixels, as the first test shows) both the signature and the name are
    // too wide and must be shortened.
    window->resize(window->minimumWidth(), window->height());
    QApplication::processEvents();
    // The shortened text ends with U+2026 and its pixel width fits inside the label's contents
    // rectangle.
    EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
    EXPECT_TRUE(line->toolTip().contains(sign));
    // Only the name is shortened; the bracketed status mark stays whole at the end, and the
    // tooltip keeps the full name.
    EXPECT_TRUE(status->text().endsWith(QStringLiteral("[工作▼]"))) << status->text().toStdString();
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width());
    EXPECT_TRUE(status->toolTip().contains(own.UserName));
    // Restoring the width checks that the minimum-width resize did not stick.
    window->resize(width, window->height());
    QApplication::processEvents();
    EXPECT_EQ(window->width(), width);
}

TEST_F(MainWindow, ExitQuestionThenOfflineMessage)
{
    createWindow();
    TQorClient &zhang = addColleague(3, QStringLiteral("BBBB00000002"), QStringLiteral("张三"), QString());
    ASSERT_TRUE(waitUntil([&] { return zhang.roster().user(windowMac) && zhang.roster().user(windowMac)->online; }));
    // The spy counts quitRequested emissions across both close attempts.
    QSignalSpy quit(window.get(), &TfrmAO::quitRequested);

    // Answering the exit question with no makes close() return false, leaves the window shown, and
    // emits no quit request.
    answerNextMessageBox(false);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(quit.size(), 0);

    // Answering yes closes the window, emits quitRequested once, and the colleague then sees the
    // window go offline.
    answerNextMessageBox(true);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(quit.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return !zhang.roster().user(windowMac)->online; }));
}

TEST_F(MainWindow, EndOfSessionAsksNothingAndSendsNoOfflineMessage)
{
    createWindow();
    TQorClient &zhang = addColleague(3, QStringLiteral("BBBB00000002"), QStringLiteral("张三"), QString());
    ASSERT_TRUE(waitUntil([&] { return zhang.roster().user(windowMac) && zhang.roster().user(windowMac)->online; }));
    // After EndSession the engine is stopped, so close() must go through without a message box.
    window->EndSession();
    EXPECT_FALSE(window->engineRunning());
    EXPECT_TRUE(window->close()); // no question: a box would block here
    // The condition is never true, so this only runs the event loop for 300 ms, giving any offline
    // message time to arrive before the colleague is checked to still see the window online.
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(zhang.roster().user(windowMac)->online);
}
