// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellui_fixture.h"

#include "app/startup.h"

#include "peers/core/peerrecords.h"

#include "common/datafolders.h"
#include "store/dbupdate.h"
#include "store/sysinfo.h"
#include "widgets/msgdlg.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <unistd.h>

namespace qor::test {

// The third octet is 1 plus the process id modulo 250, so it stays within 1..250, and `host` is
// the fourth octet. For example, pid 1003 and host 2 give 1003 % 250 = 3 and so 127.91.4.2.
QString loopbackAddress(int host)
{
    // Unique to the process, so parallel runs do not meet on port 21111.
    return QStringLiteral("127.91.%1.%2").arg(1 + ::getpid() % 250).arg(host);
}

void MainWindowFixture::SetUp()
{
    // The temporary data root is created before anything else. XDG_CONFIG_HOME is pointed inside
    // it so that files under the config location land in this test's root rather than the user's.
    root = std::make_unique<TempDataRoot>();
    qputenv("XDG_CONFIG_HOME", root->file(QStringLiteral("config")).toLocal8Bit());
    // The data folder is prepared before the store at paths::databaseFile() is upgraded through
    // dm. A failed upgrade ends SetUp through ASSERT_TRUE, and gtest then skips the test body.
    PrepareDataFolder();
    ASSERT_TRUE(TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()));
}

void MainWindowFixture::TearDown()
{
    // Colleague engines are stopped before anything is destroyed. The window goes before the
    // session because it was constructed on *session. SysInfo is reset to a default value so the
    // next test starts without this one's values.
    for (Colleague &c : colleagues)
        c.client->stopEngine();
    window.reset();
    session.reset();
    colleagues.clear();
    SysInfo = TQorSysInfo();
}

void MainWindowFixture::createWindow()
{
    // Settings rows may have been written through dm before; the session opens its own connection.
    dm.CloseDatabase();
    session = std::make_unique<TQorClient>();
    TQorClient::Options o;
    // The window binds to host 2, and the last identity field, host 3, is where it broadcasts.
    // Colleagues broadcast back to host 2.
    o.bindAddress = QHostAddress(loopbackAddress(2));
    o.filePort = 0;
    o.identity = {QStringLiteral("mainpc"), loopbackAddress(2), windowMac, loopbackAddress(3)};
    TQorClient::Timings t;
    t.refreshGuardMs = 0;
    t.refreshWindowMs = 300;
    t.blinkMs = 50;
    o.timings = t;
    session->setOptions(o);
    // ASSERT in a void helper only returns from createWindow. The calling test keeps running, and
    // window may still be null.
    ASSERT_EQ(session->open(), TQorClient::Failure::None);
    window = std::make_unique<TfrmAO>(*session, TfrmAOOptions{QStringLiteral("/opt/qor/Qor")});
    // StartQor runs before show(), and engineRunning is checked only after the window is shown.
    ASSERT_TRUE(StartQor(*session, *window));
    window->show();
    ASSERT_TRUE(window->engineRunning());
}

TQorClient &MainWindowFixture::addColleague(int host, const QString &mac, const QString &name,
                                            const QString &department, const QStringList &groups)
{
    // Each colleague gets its own temporary folder and a QorInfo.qor store, upgraded and opened
    // with databasePassword(). Each entry of `groups` is saved with the same string as both id and
    // name.
    Colleague c;
    c.dir = std::make_unique<QTemporaryDir>();
    c.dm = std::make_unique<TDMOperate>();
    const QString file = c.dir->filePath(QStringLiteral("QorInfo.qor"));
    EXPECT_TRUE(TDbUpdate(*c.dm).UpgradeDatabase(file));
    EXPECT_TRUE(c.dm->OpenDatabase(file, databasePassword()));
    for (const QString &g : groups) {
        TGroupCard card;
        card.GroupID = g;
        card.GroupName = g;
        EXPECT_TRUE(c.dm->SaveGroup(card));
    }
    c.client = std::make_unique<TQorClient>(*c.dm);
    // The computer name is `name` plus "-pc", so a name "x" gives "x-pc". The colleague sits at
    // its own host, and its last identity field is host 2, the window.
    c.client->setIdentity({name + QStringLiteral("-pc"), loopbackAddress(host), mac, loopbackAddress(2)});
    // The roster is loaded before the own card is read and changed, and the change is saved
    // through UpdateOwnCard.
    c.client->loadRoster();
    TUserCard own = c.client->ownCard().card();
    own.UserName = name;
    own.UserGroup = department;
    own.UserHead = QStringLiteral("5");
    c.client->ownCard().UpdateOwnCard(own);
    // The colleague listens on port 21111 of its own address and then announces itself online.
    // These checks use EXPECT, so a failure still adds the colleague.
    EXPECT_TRUE(test::listen(*c.client, QHostAddress(loopbackAddress(host)), 21111));
    c.client->presence().BroadcastPresence(mtOnline, true);
    // The vector may reallocate on a later add, but the client is behind a unique_ptr. The
    // returned reference therefore stays valid until colleagues is cleared in TearDown.
    colleagues.push_back(std::move(c));
    return *colleagues.back().client;
}

QStringList MainWindowFixture::topTexts(const QTreeWidget *t)
{
    QStringList texts;
    // A null tree or folder gives an empty list, because the pointer is tested in the loop
    // condition.
    for (int i = 0; t && i < t->topLevelItemCount(); ++i)
        texts << t->topLevelItem(i)->text(0);
    return texts;
}

QStringList MainWindowFixture::childTexts(const QTreeWidgetItem *folder)
{
    QStringList texts;
    for (int i = 0; folder && i < folder->childCount(); ++i)
        texts << folder->child(i)->text(0);
    return texts;
}

// Returns the first top-level item of tvMyFriend whose column-0 text starts with `prefix`. It
// returns nullptr if there is no window, no such tree or no match.
QTreeWidgetItem *MainWindowFixture::folder(const QString &prefix) const
{
    const QTreeWidget *t = tree("tvMyFriend");
    for (int i = 0; t && i < t->topLevelItemCount(); ++i)
        if (t->topLevelItem(i)->text(0).startsWith(prefix))
            return t->topLevelItem(i);
    return nullptr;
}

void MainWindowFixture::answerNextMessageBox(bool ok)
{
    // The timer has no parent and checks the top-level widgets every 20 ms. On the first visible
    // TfrmDlg it stops and deletes itself, so each call answers one dialog.
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, ok] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dlg = qobject_cast<TfrmDlg *>(w);
            if (!dlg || !dlg->isVisible())
                continue;
            poll->stop();
            poll->deleteLater();
            // With ok, the first visible button named btnOK or Btn_OK is clicked. If there is no
            // such button, or ok is false, Escape goes to the dialog's focus widget, or to the
            // dialog itself.
            if (ok) {
                for (QPushButton *b : dlg->findChildren<QPushButton *>())
                    if (b->isVisible() &&
                        (b->objectName() == QLatin1String("btnOK") || b->objectName() == QLatin1String("Btn_OK"))) {
                        b->click();
                        return;
                    }
            }
            QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, Qt::Key_Escape);
            return;
        }
    });
    poll->start();
}

} // namespace qor::test
