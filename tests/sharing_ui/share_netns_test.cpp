// SPDX-License-Identifier: GPL-3.0-or-later
// Qor's file sharing window on one namespaced host and a qor-peer colleague
// on another: the colleague's shared folder is listed in the window and
// downloaded intact, a share added in the window is listed and downloaded by
// the colleague, and the own catalogue downloads through 127.0.0.1. Needs
// root (as in CI); elsewhere it reports skipped.
#include "peerprocess.h"
#include "qorhost.h"
#include "sharedriver.h"
#include "testsupport.h"

#include "session/qorclient.h"
#include "sharing/core/sharecatalogue.h"
#include "sharing/ui/sharelinks.h"
#include "sharing/ui/sharewindow.h"
#include "shell/ui/mainwindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeView>

using namespace qor;
using namespace qor::test;

namespace {

} // namespace

TEST(ShareNetns, QorAndAColleagueShareAndDownloadEachOthersEntries)
{
    QOR_NAMESPACED_HOSTS(hosts, 2);
    // The peer is given host 1's name less its last two characters and host number 2, so it runs
    // on the other namespaced host.
    const QString prefix = hosts.name(1).chopped(2);
    PeerProcess li(QStringLiteral(QOR_PEER_BINARY), prefix, 2, {QStringLiteral("--name"), QStringLiteral("李四")});
    const QString liMac = li.mac();
    ASSERT_FALSE(liMac.isEmpty());
    QTemporaryDir disk;
    const QString liFolder = disk.filePath(QStringLiteral("li/工具"));
    // 1,572,867 bytes, just over 1.5 MiB, filled by i*13+1 so that a shifted, truncated or zeroed
    // copy does not compare equal.
    QByteArray big(1536 * 1024 + 3, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 13 + 1);
    writeFile(liFolder + QStringLiteral("/x.bin"), big);
    writeFile(liFolder + QStringLiteral("/sub/y.txt"), "y");
    li.command(QStringLiteral("share 软件共享 ") + liFolder);
    // Qor starts only after the peer reports the folder shared.
    ASSERT_TRUE(
        li.waitFor([](const QJsonObject &o) { return o.value(QStringLiteral("event")) == QLatin1String("shared"); }));
    const QString ownFile = disk.filePath(QStringLiteral("qor/说明.txt"));
    writeFile(ownFile, "from Qor");

    // ASSERTs inside the lambda return only from the lambda; runQorOn's result tells whether the
    // lambda was entered at all.
    const bool entered = runQorOn(hosts, 1, [&](TfrmAO &window) {
        TQorClient &client = window.client();
        // The roster must list the peer online, within 15 s, before its catalogue can appear.
        ASSERT_TRUE(waitUntil(
            [&] {
                const TUserObject *u = client.roster().user(liMac);
                return u && u->online;
            },
            15000));
        window.prepareMainMenu(TfrmAO::MenuUse::MainButton);
        window.findChild<QAction *>(QStringLiteral("nFileShare"))->trigger();
        TFrm_Share *share = TFrm_Share::instance();
        ASSERT_TRUE(share && share->isVisible());
        auto *all = share->findChild<QTreeView *>(QStringLiteral("lvShare0"));
        auto *software = share->findChild<QTreeView *>(QStringLiteral("lvShare2"));
        // Folders are listed under their path with a backslash appended.
        const QString liShare = liFolder + u'\\';
        ASSERT_TRUE(waitUntil([&] { return shareRowOf(all, liMac, liShare) >= 0; }, 10000));
        // lvShare2 is the 软件共享 list, the category the peer shared under.
        EXPECT_GE(shareRowOf(software, liMac, liShare), 0);
        const int row = shareRowOf(all, liMac, liShare);
        EXPECT_EQ(all->model()->index(row, TShareRows::ColOwner).data().toString(), QStringLiteral("李四"));
        // x.bin plus the one byte of y.txt is 1,572,868 bytes, and 1572868 / 1048576 ≈ 1.50, hence
        // 1.50M.
        EXPECT_EQ(all->model()->index(row, TShareRows::ColSize).data().toString(), QStringLiteral("1.50M"));

        // The colleague's folder into a chosen place, intact.
        QTemporaryDir out;
        // The reply for the file dialog that the Download link opens is armed before the click.
        answerFileDialog(out.filePath(QStringLiteral("工具")));
        clickShareLink(all, row, TShareLinks::Download);
        auto *state = share->findChild<QLabel *>(QStringLiteral("lblDownState"));
        // The label is polled for up to 30 s for its finished text.
        ASSERT_TRUE(waitUntil([&] { return state->text() == QStringLiteral("完成下载："); }, 30000));
        EXPECT_EQ(readFile(out.filePath(QStringLiteral("工具/x.bin"))), big);
        EXPECT_EQ(readFile(out.filePath(QStringLiteral("工具/sub/y.txt"))), QByteArray("y"));

        // A share added in the window: listed by the colleague and fetched by him.
        share->addPath(ownFile);
        // Own rows are keyed by the client's own macKey.
        ASSERT_TRUE(waitUntil([&] { return shareRowOf(all, client.identity().macKey, ownFile) >= 0; }));
        li.command(QStringLiteral("catalogues"));
        // Accepts only Qor's catalogue with exactly the one new entry, filed under 其他共享, the
        // window's category when none is chosen.
        EXPECT_TRUE(li.waitFor([&](const QJsonObject &o) {
            if (o.value(QStringLiteral("event")) != QLatin1String("catalogue") ||
                o.value(QStringLiteral("mac")).toString() != client.identity().macKey)
                return false;
            const QJsonArray entries = o.value(QStringLiteral("entries")).toArray();
            return entries.size() == 1 &&
                   entries.at(0).toObject().value(QStringLiteral("path")).toString() == ownFile &&
                   entries.at(0).toObject().value(QStringLiteral("category")).toString() == QStringLiteral("其他共享");
        }));
        QTemporaryDir liOut;
        li.command(QStringLiteral("download ") + client.identity().macKey + u' ' + ownFile + u' ' + liOut.path());
        // A downloadEnd event with code 1 is taken as a completed download.
        EXPECT_TRUE(li.waitFor([&](const QJsonObject &o) {
            return o.value(QStringLiteral("event")) == QLatin1String("downloadEnd") &&
                   o.value(QStringLiteral("code")).toInt() == 1;
        }));
        EXPECT_EQ(readFile(liOut.filePath(QStringLiteral("说明.txt"))), QByteArray("from Qor"));

        // The own catalogue through the own server at 127.0.0.1.
        const int own = shareRowOf(all, client.identity().macKey, ownFile);
        EXPECT_EQ(all->model()->index(own, 0).data(TShareRows::IpRole).toString(), QStringLiteral("127.0.0.1"));
        answerFileDialog(out.filePath(QStringLiteral("copy.txt")));
        // Cleared so the wait below cannot match the earlier download's finished text.
        state->clear();
        clickShareLink(all, own, TShareLinks::Download);
        ASSERT_TRUE(waitUntil([&] { return state->text() == QStringLiteral("完成下载："); }, 30000));
        EXPECT_EQ(readFile(out.filePath(QStringLiteral("copy.txt"))), QByteArray("from Qor"));
    });
    EXPECT_TRUE(entered);
}
