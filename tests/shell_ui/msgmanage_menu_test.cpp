// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/core/groups.h"
#include "groups/ui/grouptalkwindow.h"
#include "history/ui/msgmanage.h"
#include "session/qorclient.h"
#include "shell/ui/chatwiring.h"
#include "shellui_fixture.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

using namespace qor;

namespace {

// The fixture adds nothing to MainWindowFixture; it only gives the two tests below their own suite
// name.
class MsgManageMenu : public test::MainWindowFixture {};

TEST_F(MsgManageMenu, TheMainMenuOpensTheMessageManager)
{
    createWindow();
    // The main menu is prepared for its main-button use before its nMsgManage action is looked up
    // by object name.
    window->prepareMainMenu(TfrmAO::MenuUse::MainButton);
    QAction *item = window->findChild<QAction *>(QStringLiteral("nMsgManage"));
    ASSERT_TRUE(item && item->isVisible());
    EXPECT_EQ(item->text(), QStringLiteral("消息管理器"));
    // The manager is reached through TFrm_MsgManage::instance() and checked to be hidden first, so
    // its visibility afterwards comes from the menu action alone.
    TFrm_MsgManage *manager = TFrm_MsgManage::instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->isVisible());
    item->trigger();
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(manager->windowTitle(), QStringLiteral("消息管理器"));
    // With no conversation chosen, the page label reads page 0 of 0 pages.
    EXPECT_EQ(manager->findChild<QLabel *>(QStringLiteral("Lbl_Page"))->text(), QStringLiteral("第0页/共0页"));
}

TEST_F(MsgManageMenu, AGroupChatWindowOpensItsConversationInTheManager)
{
    createWindow();
    TGroupCard card;
    card.GroupID = QStringLiteral("G77");
    card.GroupName = QStringLiteral("项目组");
    // The card is stored before OpenGroupChat is asked for G77 by its ID.
    ASSERT_TRUE(window->client().groups().StoreGroupCard(card));
    TfrmGroupTalk *talk = window->chat().OpenGroupChat(card.GroupID);
    ASSERT_NE(talk, nullptr);
    // The history panel is shown before btnMsgManager is searched for, and the button must then be
    // enabled.
    talk->showHistoryPanel(true);
    auto *button = talk->findChild<QPushButton *>(QStringLiteral("btnMsgManager"));
    ASSERT_TRUE(button && button->isEnabled());
    button->click();
    TFrm_MsgManage *manager = TFrm_MsgManage::instance();
    EXPECT_TRUE(manager->isVisible());
    // The info label must name the group, so the button opened this group's conversation and not
    // just an empty manager.
    EXPECT_TRUE(manager->findChild<QLabel *>(QStringLiteral("lbMsgInfo"))->text().contains(card.GroupName));
}

} // namespace
