// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window's chat wiring: the tray's double click and the friend menu.
#include "testsupport.h"

#include "app/startup.h"
#include "common/datafolders.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/unreadqueue.h"
#include "conversations/ui/chatwindows.h"
#include "conversations/ui/talkwindow.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "shell/ui/chatwiring.h"
#include "shell/ui/friendtree.h"
#include "shell/ui/mainwindow.h"
#include "shell/ui/trayicon.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "transport/core/udpevents.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qor;
using namespace qor::test;

namespace {

const QString kSelf = QStringLiteral("AAAA00000001");
const QString kB = QStringLiteral("BBBB00000002");

// Builds the address 127.93.X.host, where X = 1 + pid % 250 and so falls in 1..250; pid 1003, for
// example, gives 127.93.4.host. Host 2 binds the session, host 3 is the colleague's source
// address, and host 255 fills the identity's fourth field.
QString loopbackAddress(int host)
{
    // Unique to the process, so parallel runs do not meet on one port.
    return QStringLiteral("127.93.%1.%2").arg(1 + ::getpid() % 250).arg(host);
}

// Builds a packet the way the router receives it, with a header that carries the message type and
// names kB as the sender. Without a card, a zero-filled block of kUserCardSize bytes takes the
// card's place.
TUdpMessage message(quint16 type, const QString &text, const TUserCard *card)
{
    TUdpMessage m;
    m.kind = 201;
    m.sourceIp = loopbackAddress(3);
    m.text = text;
    m.header = encodeMsgHeader(buildMsgHeader(type, QStringLiteral("乙"), kB));
    m.userCard = card ? encodeUserCard(*card) : QByteArray(kUserCardSize, 0);
    m.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
    m.groupCard = QByteArray(kGroupCardSize, 0);
    return m;
}

// Uses a real upgraded database, a real session bound to this process's loopback address, and the
// real main window started through StartQor, with kB online before each test.
class MainWindowChat : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<TempDataRoot>();
        // Points XDG_CONFIG_HOME into the temporary root, so configuration written during the test
        // stays out of the user's own folder.
        qputenv("XDG_CONFIG_HOME", root->file(QStringLiteral("config")).toLocal8Bit());
        PrepareDataFolder();
        {
            // Scoped, so the store object used for the upgrade is destroyed before the session is
            // created.
            TDMOperate dm;
            ASSERT_TRUE(TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()));
        }
        session = std::make_unique<TQorClient>();
        TQorClient::Options o;
        o.bindAddress = QHostAddress(loopbackAddress(2));
        o.filePort = 0;
        o.identity = {QStringLiteral("mainpc"), loopbackAddress(2), kSelf, loopbackAddress(255)};
        session->setOptions(o);
        ASSERT_EQ(session->open(), TQorClient::Failure::None);
        window = std::make_unique<TfrmAO>(*session, TfrmAOOptions{QStringLiteral("/opt/qor/Qor")});
        // Reached only after open() has succeeded, because the ASSERT above ends SetUp on failure.
        ASSERT_TRUE(StartQor(*session, *window));
        window->show();

        TUserCard b;
        b.UserMac = kB;
        b.UserName = QStringLiteral("乙");
        b.UserIP = loopbackAddress(3);
        b.UserHead = QStringLiteral("4");
        b.UserGroup = QStringLiteral("研发部");
        // An online message that carries a card puts kB on the roster; the assert shows that
        // Dispatch has done this by the time it returns.
        session->router().Dispatch(message(mtOnline, QString(), &b));
        ASSERT_NE(session->roster().user(kB), nullptr);
    }
    void TearDown() override
    {
        // The window was built on *session, so it is destroyed first.
        window.reset();
        session.reset();
        // Resets the global settings, so changes made by one test do not carry into the next.
        SysInfo = TQorSysInfo();
    }
    // Right-clicks the node of mac in the friend tree; the menu pops up a moment later.
    QMenu *friendMenuOver(const QString &mac)
    {
        auto *tree = window->findChild<TFriendTree *>(QStringLiteral("tvMyFriend"));
        // The own entry has no user node, so it is reached as the first child of the own folder; a
        // mac that is not on the tree gives null.
        QTreeWidgetItem *node = mac == kSelf ? tree->ownFolder()->child(0) : tree->userNode(mac);
        if (!node)
            return nullptr;
        // Expands the parent because a collapsed child has an empty visual rect, and the click
        // point would then miss it.
        if (node->parent())
            node->parent()->setExpanded(true);
        // Emitting the signal stands in for a right-click at the node's centre; the menu appears
        // later, so callers wait for it to become visible.
        emit tree->customContextMenuRequested(tree->visualItemRect(node).center());
        return window->findChild<QMenu *>(QStringLiteral("pmFriendMenu"));
    }
    // An action that cannot be found counts as not visible.
    bool visible(const char *action) const
    {
        const QAction *a = window->findChild<QAction *>(QLatin1String(action));
        return a && a->isVisible();
    }

    std::unique_ptr<TempDataRoot> root;
    std::unique_ptr<TQorClient> session;
    std::unique_ptr<TfrmAO> window;
};

TEST_F(MainWindowChat, TrayDoubleClickOpensThePendingConversation)
{
    // A chat arrives while no window for kB is open, so it waits as pending and the tray announces
    // it.
    session->router().Dispatch(message(mtChat, QStringLiteral("在吗"), nullptr));
    auto *tray = window->findChild<TTrayIcon *>();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->hint().startsWith(QStringLiteral("乙")));
    EXPECT_TRUE(tray->animating());
    // The double click opens the pending conversation, and the tray goes back to the plain title
    // without animation.
    emit tray->doubleClicked();
    TfrmTalk *w = window->chat().windows().window(kB);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(tray->hint(), kApplicationTitle);
    EXPECT_FALSE(tray->animating());
}

TEST_F(MainWindowChat, FriendMenuOpensChatHistoryAndInfo)
{
    QMenu *menu = friendMenuOver(kB);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    EXPECT_TRUE(visible("nChat"));
    EXPECT_TRUE(visible("nFriendInfo"));
    EXPECT_TRUE(visible("nTalkHistory"));
    window->findChild<QAction *>(QStringLiteral("nTalkHistory"))->trigger();
    // Triggering an action from code does not close the menu, so it is closed by hand before the
    // next popup.
    menu->close();
    TfrmTalk *w = window->chat().windows().window(kB);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->historyPanelShown());

    // Over the own node there is nothing to chat with.
    ASSERT_NE(friendMenuOver(kSelf), nullptr);
    // The same actions are now checked again on the menu shown over the own node, so their
    // visibility is set per node each time the menu opens.
    EXPECT_FALSE(visible("nChat"));
    EXPECT_FALSE(visible("nFriendInfo"));
    EXPECT_FALSE(visible("nTalkHistory"));
}

} // namespace
