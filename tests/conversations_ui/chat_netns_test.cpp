// SPDX-License-Identifier: GPL-3.0-or-later
// Qor's main window and chat window on one namespaced host, a qor-peer
// colleague on another: a conversation both ways with text, emoticons,
// pictures, a link and shakes, and a chat that cannot be delivered. Needs
// root (as in CI); elsewhere it reports skipped.
#include "peerprocess.h"
#include "qorhost.h"
#include "testsupport.h"

#include "common/datafolders.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/core/unreadqueue.h"
#include "conversations/ui/conversationview.h"
#include "conversations/ui/talkwindow.h"
#include "session/qorclient.h"
#include "shell/ui/chatwiring.h"
#include "shell/ui/mainwindow.h"
#include "store/sysinfo.h"
#include "tools/ui/facepicker.h"
#include "widgets/chatinputbox.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

QString picture(const QTemporaryDir &dir, const QString &name, Qt::GlobalColor colour)
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    return image.save(path) ? path : QString();
}

auto chatFrom(const QString &mac, const QString &textPart)
{
    return [=](const QJsonObject &o) {
        return o.value(QStringLiteral("event")) == QLatin1String("chat") && o.value(QStringLiteral("mac")) == mac &&
               o.value(QStringLiteral("text")).toString().contains(textPart);
    };
}

// The rows of a conversation whose summary holds text.
bool shows(const TConversationModel &m, const QString &text)
{
    for (int i = 0; i < m.rowCount(); ++i)
        if (m.data(m.index(i)).toString().contains(text))
            return true;
    return false;
}

} // namespace

TEST(ChatNetns, QorAndAColleagueTalkBothWaysWithEveryKindOfContent)
{
    QOR_NAMESPACED_HOSTS(hosts, 2);
    const QString prefix = hosts.name(1).chopped(2);
    QTemporaryDir files;
    const QString ownPicture = picture(files, QStringLiteral("own.png"), Qt::darkGreen);
    const QString peerPicture = picture(files, QStringLiteral("peer.png"), Qt::darkMagenta);
    ASSERT_FALSE(ownPicture.isEmpty() || peerPicture.isEmpty());

    auto peer = std::make_unique<PeerProcess>(QStringLiteral(QOR_PEER_BINARY), prefix, 2,
                                              QStringList{QStringLiteral("--name"), QStringLiteral("李四")});
    const QString peerMac = peer->mac();
    ASSERT_FALSE(peerMac.isEmpty());

    const bool entered = runQorOn(hosts, 1, [&](TfrmAO &window) {
        TQorClient &client = window.client();
        const QString ownMac = client.identity().macKey;
        ASSERT_TRUE(
            waitUntil([&] { return client.roster().user(peerMac) && client.roster().user(peerMac)->online; }, 15000));
        ASSERT_TRUE(peer->waitFor(peerEvent("online", ownMac)));
        SysInfo.S_IsShake = true;

        // Qor -> colleague: text, a built-in emoticon and a picture, from the chat window.
        TfrmTalk *talk = window.chat().OpenChat(peerMac);
        ASSERT_NE(talk, nullptr);
        ASSERT_TRUE(waitUntil([&] { return talk->viewReady(); }));
        auto *input = talk->findChild<TChatInputBox *>(QStringLiteral("edtSendMsg"));
        ASSERT_NE(input, nullptr);
        input->insertPlainText(QStringLiteral("你好，李四 "));
        ASSERT_TRUE(input->InsertPictureObject(paths::defaultFaceFolder() + QStringLiteral("13.gif"), 14));
        ASSERT_TRUE(TFrmFace::instance().InsertPicture(input, ownPicture, true));
        QTest::mouseClick(talk->findChild<QAbstractButton *>(QStringLiteral("btnSend")), Qt::LeftButton);
        ASSERT_TRUE(peer->waitFor(chatFrom(ownMac, QStringLiteral("你好，李四 [表情][图片]"))));
        EXPECT_TRUE(input->toPlainText().isEmpty());
        const QJsonObject got = peer->find(chatFrom(ownMac, QStringLiteral("你好")));
        const QJsonArray names = got.value(QStringLiteral("pictures")).toArray();
        ASSERT_EQ(names.size(), 1);
        // Shown by the colleague, its picture fetched from Qor's file server.
        peer->command(QStringLiteral("read ") + ownMac);
        ASSERT_TRUE(peer->waitFor([&](const QJsonObject &o) {
            return o.value(QStringLiteral("event")) == QLatin1String("picture") &&
                   o.value(QStringLiteral("ok")).toBool();
        }));
        EXPECT_EQ(readFile(peer->home() + QStringLiteral("/QorData/ReceiveFace/") + names.at(0).toString()),
                  readFile(ownPicture));

        // Colleague -> Qor: an emoticon by number and by its typed code, a picture and a link.
        TConversationModel &model = *client.chat().conversation(peerMac);
        QString arrived;
        QObject::connect(&model, &TConversationModel::pictureArrived,
                         [&](const QString &, const QString &file) { arrived = file; });
        peer->command(QStringLiteral("chatpic ") + ownMac + QLatin1Char(' ') + peerPicture +
                      QStringLiteral(" 收到{face:14} /se http://intranet/doc"));
        ASSERT_TRUE(waitUntil([&] { return shows(model, QStringLiteral("收到")); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return !arrived.isEmpty(); }, 10000));
        EXPECT_EQ(readFile(arrived), readFile(peerPicture));
        auto *view = talk->findChild<TConversationView *>(QStringLiteral("wbTalkConent"));
        const QString html = view->toHtml();
        EXPECT_TRUE(html.contains(QStringLiteral("faces/13.gif"))) << "emoticon 14 by number";
        EXPECT_TRUE(html.contains(QStringLiteral("faces/2.gif"))) << "emoticon 3 by its code";
        EXPECT_TRUE(html.contains(QStringLiteral("href=\"http://intranet/doc\"")));
        // Shown in the open window: nothing is left unread or pending.
        EXPECT_TRUE(client.chat().unread().entries().isEmpty());

        // Shakes both ways.
        QTest::mouseClick(talk->findChild<QAbstractButton *>(QStringLiteral("btnGlint")), Qt::LeftButton);
        EXPECT_TRUE(peer->waitFor(peerEvent("shake", ownMac)));
        peer->command(QStringLiteral("shake ") + ownMac);
        EXPECT_TRUE(waitUntil([&] { return shows(model, QStringLiteral("给你发了闪屏振动")); }, 10000));

        // The colleague vanishes without a word: the next chat is reported undelivered, once.
        peer.reset();
        input->insertPlainText(QStringLiteral("还在吗？"));
        QTest::mouseClick(talk->findChild<QAbstractButton *>(QStringLiteral("btnSend")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return shows(model, QStringLiteral("发送消息:还在吗？ 失败！")); }, 20000));
        waitUntil([] { return false; }, 500);
        int failures = 0;
        for (int i = 0; i < model.rowCount(); ++i)
            failures += model.data(model.index(i)).toString().contains(QStringLiteral("失败！")) ? 1 : 0;
        EXPECT_EQ(failures, 1);
    });
    EXPECT_TRUE(entered);
}
