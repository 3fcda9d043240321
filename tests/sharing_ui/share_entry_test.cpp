// SPDX-License-Identifier: GPL-3.0-or-later
// Where the file sharing window is reached: the main menu and the group chat
// window's "共享" button show the one window.
#include "groups/core/groups.h"
#include "groups/ui/grouptalkwindow.h"
#include "session/qorclient.h"
#include "sharing/ui/sharewindow.h"
#include "shell/ui/chatwiring.h"
#include "shellui_fixture.h"

#include <QAction>
#include <QToolButton>

using namespace qor;

namespace {

// Adds nothing to MainWindowFixture; it only names the group these tests run under.
class ShareEntry : public test::MainWindowFixture {};

// The window is a single instance: it exists before any entry point is used, the menu item shows
// it, closing only hides it, and the group chat button shows the same object again.
TEST_F(ShareEntry, TheMainMenuAndAGroupChatWindowShowTheOneWindow)
{
    createWindow();
    window->prepareMainMenu(TfrmAO::MenuUse::MainButton);
    QAction *item = window->findChild<QAction *>(QStringLiteral("nFileShare"));
    ASSERT_TRUE(item && item->isVisible());
    EXPECT_EQ(item->text(), QStringLiteral("文件共享"));
    TFrm_Share *share = TFrm_Share::instance();
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(share->isVisible());
    item->trigger();
    EXPECT_TRUE(share->isVisible());
    EXPECT_EQ(share->windowTitle(), QStringLiteral("文件共享"));
    share->close();
    EXPECT_FALSE(share->isVisible());

    TGroupCard card;
    card.GroupID = QStringLiteral("G78");
    card.GroupName = QStringLiteral("共享组");
    // OpenGroupChat is given only the id, so the card is stored first.
    ASSERT_TRUE(window->client().groups().StoreGroupCard(card));
    TfrmGroupTalk *talk = window->chat().OpenGroupChat(card.GroupID);
    ASSERT_NE(talk, nullptr);
    auto *button = talk->findChild<QToolButton *>(QStringLiteral("btnFileShare"));
    ASSERT_TRUE(button && button->isEnabled());
    button->click();
    EXPECT_TRUE(share->isVisible());
    // Equal pointers show the button opened no second window.
    EXPECT_EQ(TFrm_Share::instance(), share);
}

} // namespace
