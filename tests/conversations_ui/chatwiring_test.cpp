// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of chats: the pending conversations in the tray,
// the pop-up and what opens a chat window.
#include "talkfixture.h"

#include "conversations/core/chatservice.h"
#include "conversations/core/unreadqueue.h"
#include "conversations/ui/chatwindows.h"
#include "conversations/ui/conversationview.h"
#include "conversations/ui/talkwindow.h"
#include "shell/ui/chatwiring.h"
#include "shell/ui/trayicon.h"
#include "store/sysinfo.h"
#include "widgets/popupnotice.h"

#include <QTest>

using namespace qor;
using namespace qor::test;

namespace {

// The tray's hint when nothing is pending; each test compares the hint against it to tell an idle
// tray from one that lists conversations.
const QString kTitle = QStringLiteral("Orvane");

// Fixture with two known peers, kB and kC, a tray icon, and the wiring built over the fixture's
// client, head images and that tray.
class ChatWiringTest : public TalkFixture {
protected:
    void SetUp() override
    {
        TalkFixture::SetUp();
        addPeer(kB, QStringLiteral("乙"), QStringLiteral("10.0.0.2"));
        addPeer(kC, QStringLiteral("丙"), QStringLiteral("10.0.0.3"));
        tray = std::make_unique<TTrayIcon>();
        // The wiring takes the tray by reference, so the tray is made first.
        wiring = std::make_unique<TChatWiring>(*client, *heads, *tray, kTitle);
    }
    void TearDown() override
    {
        // Torn down in reverse order of creation: the wiring goes before the tray it refers to,
        // and both go before the fixture's client.
        wiring.reset();
        tray.reset();
        TalkFixture::TearDown();
    }
    void chatFrom(const QString &mac, const QString &text)
    {
        // The sender's name and IP come from the roster card, so only peers added in SetUp can
        // send.
        const TUserObject *u = client->roster().user(mac);
        receiveChat(mac, u->card.UserName, u->card.UserIP, text);
    }

    std::unique_ptr<TTrayIcon> tray;
    std::unique_ptr<TChatWiring> wiring;
};

TEST_F(ChatWiringTest, PendingConversationsShowInTheTray)
{
    EXPECT_EQ(tray->hint(), kTitle);
    EXPECT_FALSE(tray->animating());
    chatFrom(kB, QStringLiteral("一"));
    chatFrom(kB, QStringLiteral("二"));
    chatFrom(kC, QStringLiteral("三"));
    // Names padded to 15 characters, then the count.
    const auto line = [](const char *name, int n) {
        // For example, kB with two chats gives 乙, then 14 spaces to fill 15 characters, then
        // "(2)\n\r".
        return QString::fromUtf8(name).leftJustified(15) + QStringLiteral("(%1)\n\r").arg(n);
    };
    EXPECT_EQ(tray->hint(), line("乙", 2) + line("丙", 1));
    EXPECT_EQ(tray->hint(), client->chat().unread().TrayHint(kTitle));
    EXPECT_TRUE(tray->animating());
    EXPECT_TRUE(client->roster().isBlinking(kB));

    // The tray's double click opens the first; the second keeps the tray animating.
    ASSERT_TRUE(wiring->openFirstPending());
    TfrmTalk *w = wiring->windows().window(kB);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(client->roster().isBlinking(kB));
    EXPECT_EQ(tray->hint(), line("丙", 1));
    EXPECT_TRUE(tray->animating());

    // Opening the last pending chat directly empties the queue: the hint falls back to the title,
    // and openFirstPending has nothing left to open.
    wiring->OpenChat(kC);
    EXPECT_EQ(tray->hint(), kTitle);
    EXPECT_FALSE(tray->animating());
    EXPECT_FALSE(wiring->openFirstPending());
}

TEST_F(ChatWiringTest, PopUpClickOpensTheChatWindow)
{
    SysInfo.S_PopMsg = true;
    chatFrom(kB, QStringLiteral("你好"));
    TMSNPopUp &popup = wiring->popup();
    ASSERT_TRUE(popup.isVisible());
    // The pop-up's link value is "1" followed by the sender's MAC.
    EXPECT_EQ(popup.linkValue(), QStringLiteral("1") + kB);
    EXPECT_EQ(wiring->windows().window(kB), nullptr);

    QTest::mouseClick(&popup, Qt::LeftButton, {}, popup.rect().center());
    TfrmTalk *w = wiring->windows().window(kB);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(popup.isVisible());
    EXPECT_TRUE(client->chat().unread().isEmpty());
    EXPECT_EQ(tray->hint(), kTitle);
    EXPECT_EQ(w->findChild<TConversationView *>(QStringLiteral("wbTalkConent"))->shownRows(), 1);
}

TEST_F(ChatWiringTest, ShakeOpensAndShakesTheWindow)
{
    SysInfo.S_IsShake = true;
    // With shaking enabled, a shake from kB opens its window with no click and starts it shaking.
    client->chat().ReceiveShake(buildMsgHeader(mtShake, QStringLiteral("乙"), kB));
    TfrmTalk *w = wiring->windows().window(kB);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->shaking());
}

} // namespace
