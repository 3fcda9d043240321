// SPDX-License-Identifier: GPL-3.0-or-later
// Side buttons: the saved order and dragging a button to another slot.
#include "shellui_fixture.h"

#include "common/datafolders.h"
#include "shell/ui/sidebuttons.h"
#include "store/dbupdate.h"

#include <QTest>

using namespace qor;
using namespace qor::test;

TEST(SideButtonOrder, SavedOrderPlacesEachButtonOnce)
{
    // The arranged order keeps the valid saved ids in order of first appearance, then appends the
    // remaining ids in the order given. For "5,8,9,7", only 7 names a button, which gives
    // 7,1,2,3,4,6. For "2,2,2,6,2", repeats count once, which gives 2,6 and the rest.
    const QList<int> ids{1, 2, 3, 4, 6, 7};
    struct Case {
        const char *saved;
        QList<int> order;
    };
    const Case cases[] = {
        {"", {1, 2, 3, 4, 6, 7}},
        {"7,6,4,3,2,1", {7, 6, 4, 3, 2, 1}},
        {"3,1", {3, 1, 2, 4, 6, 7}},
        {"5,8,9,7", {7, 1, 2, 3, 4, 6}},      // ids that name no button
        {"2,2,2,6,2", {2, 6, 1, 3, 4, 7}},    // repeats
        {"0,10,-1,x,,4", {4, 1, 2, 3, 6, 7}}, // outside 1..9, not numbers
        {" 6 , 1 ", {6, 1, 2, 3, 4, 7}},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE tags any failure with the saved text of the case.
        SCOPED_TRACE(c.saved);
        EXPECT_EQ(arrangeSideButtons(QString::fromLatin1(c.saved), ids), c.order);
    }
}

TEST(SideButtonOrder, MovingShiftsTheButtonsInBetween)
{
    const QList<int> order{1, 2, 3, 4, 6, 7};
    // moveSideButton removes the entry at the first index and inserts it at the second. For 0→3,
    // removing 1 leaves 2,3,4,6,7, and inserting at 3 gives 2,3,4,1,6,7. For 5→1, 7 lands at index
    // 1.
    EXPECT_EQ(moveSideButton(order, 0, 3), (QList<int>{2, 3, 4, 1, 6, 7}));
    EXPECT_EQ(moveSideButton(order, 5, 1), (QList<int>{1, 7, 2, 3, 4, 6}));
    EXPECT_EQ(moveSideButton(order, 2, 2), order);
    EXPECT_EQ(sideButtonOrderText({7, 1, 2}), QStringLiteral("7,1,2"));
}

class SideButtons : public MainWindowFixture {
protected:
    // Buttons are sorted by y and only visible ones are kept. The result is the on-screen order,
    // top to bottom, not the order of the child list.
    QList<int> shownOrder() const
    {
        QList<TSideButton *> buttons = window->findChildren<TSideButton *>();
        std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        QList<int> order;
        for (TSideButton *b : buttons)
            if (b->isVisible())
                order << b->id();
        return order;
    }
};

TEST_F(SideButtons, WindowPlacesTheSavedOrderAndSavesADrag)
{
    // The layout is written straight into the store and the store is closed again, because the
    // session in createWindow opens its own connection. "7,99,3,3,0,abc,7,1" keeps 7,3,1 and then
    // appends 2,4,6.
    ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
    ASSERT_TRUE(dm.SaveWindowLayout(QStringLiteral("7,99,3,3,0,abc,7,1")));
    dm.CloseDatabase();
    createWindow();
    // The window must be exposed so that the y positions and the global mapping used below are
    // real.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(shownOrder(), (QList<int>{7, 3, 1, 2, 4, 6}));
    // Captions, top to bottom.
    auto *first = window->findChild<TSideButton *>(QStringLiteral("bmpbtnMyPhoneBook"));
    EXPECT_EQ(first->text(), QStringLiteral("我的电话簿"));

    // Drag "我的电话簿" onto "我的好友": it takes that slot, the others shift up.
    auto *target = window->findChild<TSideButton *>(QStringLiteral("btnSide1"));
    const QPoint from = first->rect().center();
    // Press, an 8-pixel move with the left button held, then a release over the target's centre,
    // mapped into the dragged button's coordinates. Button 7 moves from index 0 to index 2, so
    // 3,1,7,2,4,6.
    QTest::mousePress(first, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 8)), first->mapToGlobal(QPointF(from + QPoint(0, 8))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &move);
    const QPoint onTarget = first->mapFromGlobal(target->mapToGlobal(target->rect().center()));
    QTest::mouseRelease(first, Qt::LeftButton, {}, onTarget);
    // Pending events are handled before the order and the saved layout are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownOrder(), (QList<int>{3, 1, 7, 2, 4, 6}));
    QString saved;
    ASSERT_TRUE(window->client().store().GetWindowLayout(saved));
    EXPECT_EQ(saved, QStringLiteral("3,1,7,2,4,6"));
    // A click without moving presses the button instead.
    QTest::mouseClick(window->findChild<TSideButton *>(QStringLiteral("btnSide3")), Qt::LeftButton);
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("pcPages"))
                  ->findChild<QWidget *>(QStringLiteral("pnlGroup"))
                  ->isVisible(),
              true);
    EXPECT_EQ(shownOrder(), (QList<int>{3, 1, 7, 2, 4, 6}));

    // The extension list and the phone book come to the front by their buttons.
    QTest::mouseClick(window->findChild<TSideButton *>(QStringLiteral("bmpbtnAgent")), Qt::LeftButton);
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("lvMyAgent"))->isVisible());
    // Showing the phone book hides the extension list, so these pages are never visible together.
    QTest::mouseClick(window->findChild<TSideButton *>(QStringLiteral("bmpbtnMyPhoneBook")), Qt::LeftButton);
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("tvMyPhoneBook"))->isVisible());
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("lvMyAgent"))->isVisible());
}
