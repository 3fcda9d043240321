// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/gbk.h"
#include "widgets/msgdlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using qor::TfrmDlg;

// The box is modal: drive it from a timer once it is up, then let
// ShowMessageBox return its result.
struct BoxRun {
    // The value ShowMessageBox returned.
    bool result = false;
    // Set once drive has been called, so a box that was never found shows up as a failure.
    bool driven = false;
};

// ShowMessageBox blocks in the modal dialog's event loop, and the 5 ms poll runs inside that loop.
// The first tick that finds a visible TfrmDlg as the active modal widget stops the poll and calls
// drive once. A 10-second single shot rejects any box that is still open, so ShowMessageBox always
// returns.
BoxRun showAndDrive(const QString &text, const QString &caption, int icon, int buttons,
                    const std::function<void(TfrmDlg *)> &drive)
{
    BoxRun run;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<TfrmDlg *>(QApplication::activeModalWidget());
        // Checking driven as well as stopping the poll keeps drive from running twice if another
        // tick is still delivered.
        if (!dlg || !dlg->isVisible() || run.driven)
            return;
        run.driven = true;
        poll.stop();
        drive(dlg);
    });
    poll.start();
    // Never hang the suite if driving fails.
    QTimer::singleShot(10000, [] {
        if (auto *dlg = qobject_cast<TfrmDlg *>(QApplication::activeModalWidget()))
            dlg->reject();
    });
    run.result = qor::ShowMessageBox(text, caption, icon, buttons);
    return run;
}

// Finds a child of type T by object name and reports a missing one under that name.
template <typename T> T *child(TfrmDlg *dlg, const char *name)
{
    auto *w = dlg->findChild<T *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

TEST(MessageBox, EscReleaseCancelsAndOkConfirms)
{
    const struct {
        const char *what;
        int buttons;
        std::function<void(TfrmDlg *)> drive;
        bool expected;
    } cases[] = {
        {"Esc, question box", 2,
         [](TfrmDlg *d) { QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape); }, false},
        {"Esc, OK only", 1,
         [](TfrmDlg *d) { QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape); }, false},
        {"btnOK", 2, [](TfrmDlg *d) { QTest::mouseClick(child<QPushButton>(d, "btnOK"), Qt::LeftButton); }, true},
        {"btnCancel", 2, [](TfrmDlg *d) { QTest::mouseClick(child<QPushButton>(d, "btnCancel"), Qt::LeftButton); },
         false},
        {"Btn_OK", 1, [](TfrmDlg *d) { QTest::mouseClick(child<QPushButton>(d, "Btn_OK"), Qt::LeftButton); }, true},
        {"Enter on the focused OK", 2, [](TfrmDlg *d) { QTest::keyClick(d->focusWidget(), Qt::Key_Return); }, true},
        {"close box", 2, [](TfrmDlg *d) { d->close(); }, false},
    };
    for (const auto &c : cases) {
        // MessageBoxOpen is read while the box is up and again after it returns, so the flag must
        // be set for the box's lifetime only.
        bool openWhileShown = false;
        const BoxRun run = showAndDrive(QStringLiteral("确定删除吗？"), QStringLiteral("询问"), qor::IconQuestion,
                                        c.buttons, [&](TfrmDlg *d) {
                                            openWhileShown = qor::MessageBoxOpen();
                                            c.drive(d);
                                        });
        EXPECT_TRUE(run.driven) << c.what;
        EXPECT_EQ(run.result, c.expected) << c.what;
        EXPECT_TRUE(openWhileShown) << c.what;
        EXPECT_FALSE(qor::MessageBoxOpen()) << c.what;
    }
}

// The press and the release are sent separately. The box is still visible after the press and
// closes with false only on the release.
TEST(MessageBox, EscClosesOnReleaseNotOnPress)
{
    bool visibleAfterPress = false;
    const BoxRun run = showAndDrive(QStringLiteral("x"), QStringLiteral("询问"), qor::IconQuestion, 2, [&](TfrmDlg *d) {
        QWidget *target = d->focusWidget() ? d->focusWidget() : d;
        QTest::keyPress(target, Qt::Key_Escape);
        visibleAfterPress = d->isVisible();
        QTest::keyRelease(target, Qt::Key_Escape);
    });
    EXPECT_TRUE(visibleAfterPress);
    EXPECT_FALSE(run.result);
}

TEST(MessageBox, CaptionIconAndButtonsByKind)
{
    const struct {
        const char *caption;
        int icon;
        int buttons;
    } cases[] = {
        {"询问", 0, 2}, {"提示", 1, 1}, {"错误", 2, 1}, {"提示", 3, 0}, // any value but 1 gives OK and Cancel
    };
    for (const auto &c : cases) {
        showAndDrive(QStringLiteral("<b>不是粗体</b> & 文字"), QString::fromUtf8(c.caption), c.icon, c.buttons,
                     [&](TfrmDlg *d) {
                         EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.caption));
                         EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
                         EXPECT_EQ(d->parentWidget(), nullptr);
                         for (int i = 0; i < 4; ++i) {
                             // Builds the names "img1" to "img4". All four labels have a pixmap
                             // and the same fixed geometry, and only the one at index icon is
                             // visible.
                             auto *img = child<QLabel>(d, QStringLiteral("img%1").arg(i + 1).toLatin1().constData());
                             EXPECT_EQ(img->isVisible(), i == c.icon) << c.icon << " img" << i + 1;
                             EXPECT_EQ(img->geometry(), QRect(5, 10, 41, 41));
                             EXPECT_FALSE(img->pixmap().isNull());
                         }
                         const bool single = c.buttons == 1;
                         auto *ok = child<QPushButton>(d, "btnOK");
                         auto *cancel = child<QPushButton>(d, "btnCancel");
                         auto *single_ok = child<QPushButton>(d, "Btn_OK");
                         EXPECT_EQ(ok->isVisible(), !single);
                         EXPECT_EQ(cancel->isVisible(), !single);
                         EXPECT_EQ(single_ok->isVisible(), single);
                         // The button geometries are fixed whether or not the buttons are visible.
                         // The pair sits at 13 and 85 with 10 px between them, and the single OK
                         // sits at 47.
                         EXPECT_EQ(ok->geometry(), QRect(13, 5, 62, 26));
                         EXPECT_EQ(cancel->geometry(), QRect(85, 5, 62, 26));
                         EXPECT_EQ(single_ok->geometry(), QRect(47, 5, 62, 26));
                         // Peer text is never read as markup.
                         auto *text = child<QLabel>(d, "pnlText");
                         EXPECT_EQ(text->textFormat(), Qt::PlainText);
                         EXPECT_EQ(text->text(), QStringLiteral("<b>不是粗体</b> & 文字"));
                         d->reject();
                     });
    }
}

// The width is the byte count of the longest line times the advance of '1', and the height is the
// line count times the font height. Past 200 wide the box grows by w - 190, and past 50 high by h
// - 50. The button panel moves right by dw/2 and down by dh. Its bottom, 59 + 35 - 1 = 93, stays 5
// px above the 98-pixel dialog.
TEST(MessageBox, SizesItselfToTheText)
{
    // Three lines of 40 bytes each in the local code page.
    const QString line40 = QStringLiteral("一二三四五六七八九十") + QStringLiteral("abcdefghij0123456789");
    // Ten CJK characters at 2 GBK bytes each plus 20 ASCII characters make 40 bytes. The assert
    // checks this before any size is derived from it.
    ASSERT_EQ(qor::toGbk(line40).size(), 40);
    const struct {
        const char *what;
        QString text;
    } cases[] = {
        {"one short line", QStringLiteral("已发送。")},
        {"three 40-byte lines", line40 + QStringLiteral("\r\n") + line40 + QStringLiteral("\r\n") + line40},
    };
    for (const auto &c : cases) {
        showAndDrive(c.text, QStringLiteral("提示"), qor::IconInformation, 1, [&](TfrmDlg *d) {
            auto *text = child<QLabel>(d, "pnlText");
            auto *panel = child<QWidget>(d, "pnlButton");
            const QFontMetrics fm(text->font());
            const QStringList lines = c.text.split(QStringLiteral("\r\n"));
            qsizetype bytes = 0;
            for (const QString &l : lines)
                bytes = std::max(bytes, qor::toGbk(l).size());
            // For example, if '1' were 7 px wide, 40 bytes would give w = 280, so dw = 90 and the
            // panel would move right by 45.
            const int w = int(bytes) * fm.horizontalAdvance(QLatin1Char('1'));
            const int h = fm.height() * int(lines.size());
            const int dw = w > 200 ? w - 190 : 0;
            const int dh = h > 50 ? h - 50 : 0;
            if (lines.size() == 3) {
                EXPECT_GT(dw, 0) << "three long lines widen the box";
                EXPECT_GT(dh, 0) << "three lines heighten the box";
            } else {
                EXPECT_EQ(d->size(), QSize(257, 98)) << "designed size";
            }
            // A single short line keeps the designed 257x98 size, because both dw and dh are 0.
            EXPECT_EQ(d->size(), QSize(257 + dw, 98 + dh)) << c.what;
            EXPECT_EQ(text->geometry(), QRect(52, 5, std::max(200, w), std::max(50, h))) << c.what;
            EXPECT_EQ(panel->geometry(), QRect(56 + dw / 2, 59 + dh, 160, 35)) << c.what;
            EXPECT_EQ(panel->geometry().bottom(), d->height() - 5) << "button panel keeps to the bottom";
            d->reject();
        });
    }
}

TEST(MessageBox, TakesTheProgramWindowColour)
{
    // An all-zero colour gives the default 113,188,235. Any non-zero component, even {0,0,1}, is
    // used as it is.
    const struct {
        qor::WindowColour set;
        QColor expected;
    } cases[] = {
        {{0, 0, 0}, QColor(113, 188, 235)},
        {{10, 20, 30}, QColor(10, 20, 30)},
        {{0, 0, 1}, QColor(0, 0, 1)},
    };
    for (const auto &c : cases) {
        qor::setWindowColour(c.set);
        showAndDrive(QStringLiteral("x"), QStringLiteral("提示"), 1, 1, [&](TfrmDlg *d) {
            EXPECT_EQ(d->palette().color(QPalette::Window), c.expected);
            EXPECT_TRUE(d->autoFillBackground());
            d->reject();
        });
    }
    // Resets the colour after the loop so later tests do not inherit the last one set.
    qor::setWindowColour({});
}

} // namespace
