// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/popupnotice.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "testsupport.h"

using namespace qor;

TEST(PopUpNotice, SlidesInToTheCornerShowsItsTextsAndAClickRaisesTheLinkValue)
{
    TMSNPopUp popup;
    QSignalSpy clicked(&popup, &TMSNPopUp::linkClicked);
    // A peer's name with markup is shown as it is.
    const QString text = QStringLiteral("<b>张三</b>：你好");
    // The arguments are the title, the text, a 3-second timeout, the link value and tag 7. The
    // title, text, tag and timeout can all be read back from the popup.
    popup.ShowPopUp(QStringLiteral("提示"), text, 3, QStringLiteral("mac-1"), 7);

    auto *title = popup.findChild<QLabel *>(QStringLiteral("lblTitle"));
    auto *body = popup.findChild<QLabel *>(QStringLiteral("lblText"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("提示"));
    EXPECT_EQ(body->text(), text);
    // Markup in the text is shown verbatim because the label uses plain text.
    EXPECT_EQ(body->textFormat(), Qt::PlainText);
    EXPECT_EQ(popup.title(), QStringLiteral("提示"));
    EXPECT_EQ(popup.text(), text);
    EXPECT_EQ(popup.tag(), 7);
    EXPECT_EQ(popup.timeOutSeconds(), 3);
    EXPECT_EQ(popup.size(), QSize(148, 80));
    EXPECT_TRUE(popup.isVisible());

    // It comes to rest 16 px left of and 2 px above the work area's bottom-right corner.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // x is the area's right edge minus 148 + 16 = 164, and y is its bottom minus 80 + 2 = 82. x is
    // already right as soon as the popup is shown, so the popup only moves vertically to reach its
    // resting place.
    const QPoint rest(area.x() + area.width() - 148 - 16, area.y() + area.height() - 80 - 2);
    EXPECT_EQ(popup.x(), rest.x());
    EXPECT_TRUE(test::waitUntil([&] { return popup.pos() == rest; }));

    // Clicking the body emits linkClicked with the link value and hides the popup.
    QTest::mouseClick(body, Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), QStringLiteral("mac-1"));
    EXPECT_FALSE(popup.isVisible());
}

TEST(PopUpNotice, ANewerNoticeReplacesTheShownOneAndItLeavesAfterItsTime)
{
    TMSNPopUp popup;
    popup.ShowPopUp(QStringLiteral("提示"), QStringLiteral("一"), 1, QStringLiteral("a"), 1);
    // The second call replaces the text and the link value. Its timeout of 0 still reads back as
    // 1, and the popup then hides itself within 10 s.
    popup.ShowPopUp(QStringLiteral("上线通知"), QStringLiteral("二"), 0, QStringLiteral("b"), 2);
    EXPECT_EQ(popup.text(), QStringLiteral("二"));
    EXPECT_EQ(popup.linkValue(), QStringLiteral("b"));
    EXPECT_EQ(popup.timeOutSeconds(), 1);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_TRUE(test::waitUntil([&] { return !popup.isVisible(); }, 10000));
}
