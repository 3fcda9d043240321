// SPDX-License-Identifier: GPL-3.0-or-later
// Files between Qor on one namespaced host and a qor-peer colleague on
// another: Qor offers a folder tree that the colleague takes unattended;
// the colleague offers files that Qor receives and refuses from its chat
// window; quitting with an offer waiting asks first. Needs root (as in CI);
// elsewhere it reports skipped.
#include "peerprocess.h"
#include "qorhost.h"
#include "talkfixture.h"
#include "testsupport.h"

#include "conversations/core/conversationmodel.h"
#include "conversations/core/fileoffers.h"
#include "conversations/ui/sendfilelist.h"
#include "conversations/ui/talkwindow.h"
#include "session/qorclient.h"
#include "shell/ui/chatwiring.h"
#include "shell/ui/mainwindow.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

// Relative path -> contents of every file below folder.
QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : "<unreadable>");
    }
    return files;
}

bool shows(const TConversationModel &m, const QString &text)
{
    for (int i = 0; i < m.rowCount(); ++i)
        if (m.data(m.index(i)).toString().contains(text))
            return true;
    return false;
}

auto event(const char *name, const QString &field, const QString &value)
{
    return [=](const QJsonObject &o) {
        return o.value(QStringLiteral("event")) == QLatin1String(name) && o.value(field).toString() == value;
    };
}

} // namespace

TEST(FilesNetns, AFolderToTheColleagueAndFilesBackThroughTheChatWindow)
{
    QOR_NAMESPACED_HOSTS(hosts, 2);
    const QString prefix = hosts.name(1).chopped(2);
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());

    // A tree with a larger random file, nested and non-ASCII names and an empty file.
    const QString folder = work.filePath(QStringLiteral("资料"));
    QByteArray random(5 << 20, '\0');
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/说明.txt"), "readme"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/data/big.bin"), random));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/data/深/层.txt"), QByteArray(4096, 'z')));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/empty.txt"), QByteArray()));
    const QString inbox = work.filePath(QStringLiteral("inbox"));
    ASSERT_TRUE(QDir().mkpath(inbox));

    auto peer = std::make_unique<PeerProcess>(
        QStringLiteral(QOR_PEER_BINARY), prefix, 2,
        QStringList{QStringLiteral("--name"), QStringLiteral("王五"), QStringLiteral("--accept-into"), inbox});
    const QString peerMac = peer->mac();
    ASSERT_FALSE(peerMac.isEmpty());
    const QString peerFile = peer->home() + QStringLiteral("/报告.txt");
    ASSERT_TRUE(writeFile(peerFile, QByteArray(200000, 'r')));
    ASSERT_TRUE(writeFile(peer->home() + QStringLiteral("/不要.txt"), "no"));
    ASSERT_TRUE(writeFile(peer->home() + QStringLiteral("/等待.txt"), "wait"));

    const bool entered = runQorOn(hosts, 1, [&](TfrmAO &window) {
        TQorClient &client = window.client();
        const QString ownMac = client.identity().macKey;
        ASSERT_TRUE(
            waitUntil([&] { return client.roster().user(peerMac) && client.roster().user(peerMac)->online; }, 15000));
        ASSERT_TRUE(peer->waitFor(peerEvent("online", ownMac)));

        // Qor offers the folder from the chat window; the colleague takes it whole.
        TfrmTalk *talk = window.chat().OpenChat(peerMac);
        ASSERT_NE(talk, nullptr);
        ASSERT_TRUE(waitUntil([&] { return talk->viewReady(); }));
        ASSERT_TRUE(talk->findChild<TSendFileList *>(QStringLiteral("lvSendFile"))->AddPath(folder));
        talk->findChild<QAbstractButton *>(QStringLiteral("btnSend"))->click();
        ASSERT_TRUE(peer->waitFor(
            [](const QJsonObject &o) {
                return o.value(QStringLiteral("event")) == QLatin1String("receiveEnd") &&
                       o.value(QStringLiteral("code")).toInt() == 1;
            },
            30000));
        EXPECT_EQ(tree(inbox + QStringLiteral("/资料")), tree(folder));
        TConversationModel &model = *client.chat().conversation(peerMac);
        EXPECT_TRUE(waitUntil([&] { return shows(model, QStringLiteral("文件发送完成")); }, 10000));
        EXPECT_TRUE(shows(model, QStringLiteral("你给 王五 发送了1个文件(夹) ")));

        // The colleague offers three files; Qor receives one through the save dialog.
        for (const QString &name : {QStringLiteral("等待.txt"), QStringLiteral("不要.txt"), QStringLiteral("报告.txt")})
            peer->command(QStringLiteral("addfile ") + ownMac + QLatin1Char(' ') + peer->home() + u'/' + name);
        peer->command(QStringLiteral("sendfiles ") + ownMac);
        auto *offers = talk->findChild<QTreeWidget *>(QStringLiteral("lvRecFile"));
        ASSERT_TRUE(waitUntil([&] { return offers->topLevelItemCount() == 3; }, 10000));
        EXPECT_EQ(offers->topLevelItem(0)->text(0), QStringLiteral("报告.txt"));
        offers->setCurrentItem(offers->topLevelItem(0));
        const QString saved = work.filePath(QStringLiteral("收到的报告.txt"));
        answerFileDialog(saved);
        talk->findChild<QAbstractButton *>(QStringLiteral("btnReceive"))->click();
        ASSERT_TRUE(peer->waitFor(event("fileNotice", QStringLiteral("text"),
                                        QStringLiteral("‘") + peerFile + QStringLiteral("’文件发送完成"))));
        ASSERT_TRUE(waitUntil([&] { return offers->topLevelItemCount() == 2; }));
        EXPECT_EQ(QFileInfo(saved).size(), 200000);

        // A refusal reaches the colleague with the caption.
        offers->setCurrentItem(offers->topLevelItem(0));
        talk->findChild<QAbstractButton *>(QStringLiteral("btnCancel"))->click();
        EXPECT_TRUE(peer->waitFor(event("refused", QStringLiteral("text"), QStringLiteral("不要.txt"))));

        // Quitting with an offer waiting asks first; no keeps the program running.
        QString question;
        answerMessageBox(false, &question);
        window.close();
        EXPECT_EQ(question, QStringLiteral("你还有文件未接收完成，确定退出“Orvane”?"));
        EXPECT_TRUE(talk->isVisible());
    });
    EXPECT_TRUE(entered);
}
