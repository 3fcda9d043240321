// SPDX-License-Identifier: GPL-3.0-or-later
// Qor's main window on one namespaced host and two qor-peer colleagues on
// others hold one group and talk in it: messages from the group chat window
// reach both, theirs reach the window with each picture fetched from the one
// who sent it, a colleague who leaves goes from the member list, and leaving
// closes the window. Needs root (as in CI); elsewhere it reports skipped.
#include "peerprocess.h"
#include "qorhost.h"
#include "testsupport.h"

#include "conversations/core/chatservice.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/core/unreadqueue.h"
#include "groups/core/groupchat.h"
#include "groups/core/groups.h"
#include "groups/ui/groupchatwindows.h"
#include "groups/ui/grouptalkwindow.h"
#include "session/qorclient.h"
#include "shell/ui/chatwiring.h"
#include "shell/ui/mainwindow.h"
#include "widgets/chatinputbox.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace qor;
using namespace qor::test;

namespace {

auto groupEvent(const char *name, const QString &group, const QString &textPart = QString())
{
    return [=](const QJsonObject &o) {
        return o.value(QStringLiteral("event")) == QLatin1String(name) &&
               o.value(QStringLiteral("group")).toString() == group &&
               o.value(QStringLiteral("text")).toString().contains(textPart);
    };
}

bool shows(const TConversationModel &m, const QString &text)
{
    for (int i = 0; i < m.rowCount(); ++i)
        if (m.data(m.index(i)).toString().contains(text))
            return true;
    return false;
}

} // namespace

TEST(GroupNetns, QorAndTwoColleaguesTalkInOneGroup)
{
    QOR_NAMESPACED_HOSTS(hosts, 3);
    const QString prefix = hosts.name(1).chopped(2);
    PeerProcess zhang(QStringLiteral(QOR_PEER_BINARY), prefix, 2, {QStringLiteral("--name"), QStringLiteral("张三")});
    PeerProcess li(QStringLiteral(QOR_PEER_BINARY), prefix, 3, {QStringLiteral("--name"), QStringLiteral("李四")});
    const QString zhangMac = zhang.mac(), liMac = li.mac();
    ASSERT_FALSE(zhangMac.isEmpty() || liMac.isEmpty());
    QTemporaryDir files;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString liPicture = files.filePath(QStringLiteral("li.png"));
    ASSERT_TRUE(image.save(liPicture));

    const bool entered = runQorOn(hosts, 1, [&](TfrmAO &window) {
        TQorClient &client = window.client();
        const QString ownMac = client.identity().macKey;
        ASSERT_TRUE(waitUntil(
            [&] {
                const TUserObject *a = client.roster().user(zhangMac), *b = client.roster().user(liMac);
                return a && a->online && b && b->online;
            },
            15000));

        TGroups::NewGroup g;
        g.GroupID = client.groups().NewGroupNumber();
        g.GroupName = QStringLiteral("发布小组");
        g.GroupNote = QStringLiteral("周五发布");
        g.members = {ownMac, zhangMac, liMac};
        ASSERT_EQ(client.groups().CreateGroup(g), TGroups::CreateResult::Created);
        const QString id = g.GroupID;
        ASSERT_TRUE(zhang.waitFor(groupEvent("groupAdded", id)));
        ASSERT_TRUE(li.waitFor(groupEvent("groupAdded", id)));

        // From the group chat window to both colleagues.
        QPointer<TfrmGroupTalk> talk = window.chat().OpenGroupChat(id);
        ASSERT_NE(talk, nullptr);
        ASSERT_TRUE(waitUntil([&] { return talk->viewReady(); }));
        EXPECT_EQ(talk->windowTitle(), QStringLiteral("发布小组  群(") + id + QLatin1Char(')'));
        auto *input = talk->findChild<TChatInputBox *>(QStringLiteral("edtSendMsg"));
        input->insertPlainText(QStringLiteral("各位好"));
        QTest::mouseClick(talk->findChild<QAbstractButton *>(QStringLiteral("btnSend")), Qt::LeftButton);
        EXPECT_TRUE(zhang.waitFor(groupEvent("groupChat", id, QStringLiteral("各位好"))));
        EXPECT_TRUE(li.waitFor(groupEvent("groupChat", id, QStringLiteral("各位好"))));

        // From a colleague to the window and the other colleague; a picture comes from its sender.
        TConversationModel &model = *client.groupChat().conversation(id);
        QString arrived;
        QObject::connect(&model, &TConversationModel::pictureArrived,
                         [&](const QString &, const QString &file) { arrived = file; });
        zhang.command(QStringLiteral("groupchat ") + id + QStringLiteral(" 收到"));
        EXPECT_TRUE(waitUntil([&] { return shows(model, QStringLiteral("收到")); }, 10000));
        EXPECT_TRUE(li.waitFor(groupEvent("groupChat", id, QStringLiteral("收到"))));
        li.command(QStringLiteral("groupchat ") + id + QStringLiteral(" {pic:") + liPicture +
                   QStringLiteral("}图在这"));
        ASSERT_TRUE(waitUntil([&] { return !arrived.isEmpty(); }, 10000));
        EXPECT_EQ(readFile(arrived), readFile(liPicture));
        EXPECT_TRUE(client.chat().unread().entries().isEmpty());

        // A colleague leaves: his row goes from the window's member list.
        auto *members = talk->findChild<QTreeWidget *>(QStringLiteral("lvGroupList"));
        EXPECT_EQ(members->topLevelItemCount(), 3);
        li.command(QStringLiteral("leavegroup ") + id);
        EXPECT_TRUE(waitUntil([&] { return members->topLevelItemCount() == 2; }, 10000));

        // Leaving closes the window.
        ASSERT_TRUE(client.groups().Leave(id));
        EXPECT_TRUE(waitUntil([&] { return talk.isNull(); }, 10000));
        EXPECT_EQ(window.chat().groupWindows().window(id), nullptr);
    });
    EXPECT_TRUE(entered);
}
