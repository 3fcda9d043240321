/*
 * Checks TNotices with no tray: show() opens a TfrmNotice top-level window near the bottom-right
 * corner of the screen's available area. A second show() reuses that same window with the new
 * title and text. shownNotice finds the window by scanning visible top-level widgets. After its
 * one-second keep time the window is deleted, which the QPointer sees as null.
 */
#include "widgets/notice.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace qor;

namespace {

TfrmNotice *shownNotice()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *n = qobject_cast<TfrmNotice *>(w); n && n->isVisible())
            return n;
    return nullptr;
}

} // namespace

TEST(Notice, WithoutATrayTheNoticeWindowShowsAndClosesAfterItsKeepTime)
{
    TNotices notices(nullptr);
    // The leading "\n\r" of the text does not appear in the label.
    notices.show(QStringLiteral("下线通知"), QStringLiteral("\n\r张三 下线了！"), 1);
    QPointer<TfrmNotice> notice = shownNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->findChild<QLabel *>(QStringLiteral("lbTitle"))->text(), QStringLiteral("下线通知"));
    EXPECT_EQ(notice->findChild<QLabel *>(QStringLiteral("lbText"))->text(), QStringLiteral("张三 下线了！"));
    // Near the bottom-right corner of the screen.
    const QRect area = notice->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(notice->frameGeometry()));
    EXPECT_LT(area.right() - notice->frameGeometry().right(), 20);
    EXPECT_LT(area.bottom() - notice->frameGeometry().bottom(), 20);

    // A second notice replaces the first in the same window.
    notices.show(QStringLiteral("上线通知"), QStringLiteral("李四 上线了！"), 1);
    EXPECT_EQ(shownNotice(), notice.data());
    EXPECT_EQ(notice->findChild<QLabel *>(QStringLiteral("lbText"))->text(), QStringLiteral("李四 上线了！"));

    // After 500 ms the window is still visible, and within 3 s it is gone.
    QTest::qWait(500);
    EXPECT_TRUE(notice && notice->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }, 3000));
}
