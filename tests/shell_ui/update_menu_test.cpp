// SPDX-License-Identifier: GPL-3.0-or-later
#include "localhttpserver.h"
#include "shellui_fixture.h"

#include "common/datafolders.h"
#include "modaldriver.h"
#include "update/core/updateversion.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

using namespace qor;

namespace {

const QString kList = QStringLiteral("/uploadfiles/QorUpdata/Qor_Update.txt");

// configureServer appends an [Update] Server entry with the local server's host to
// paths::iniFile(). It must run before createWindow, and its ASSERTs return only from
// configureServer.
class UpdateMenu : public test::MainWindowFixture {
protected:
    // The update server of Qor.INI is the local one.
    void configureServer()
    {
        ASSERT_TRUE(http.listen());
        QFile ini(paths::iniFile());
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[Update]\nServer=" + http.host().toLatin1() + "\n");
    }

    test::LocalHttpServer http;
};

TEST_F(UpdateMenu, AnUpdateServerThatDoesNotAnswerNeverHoldsUpTheWindow)
{
    configureServer();
    http.set(kList, {200, QByteArray("Version=9.0.0.0\n"), {}, 0}); // the head, then silence
    QElapsedTimer t;
    t.start();
    // The clock starts before createWindow. The first paint must arrive within 5 s while the
    // start-up check is still pending.
    createWindow();
    QSignalSpy painted(window.get(), &TfrmAO::firstPainted);
    ASSERT_TRUE(test::waitUntil([&] { return painted.count() > 0; }, 5000));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(session->update().checking()); // painted before the server answered
    EXPECT_TRUE(test::waitUntil([&] { return http.requests() == QStringList{kList}; }, 5000));
    EXPECT_TRUE(session->update().checking()); // and the server never answers
}

TEST_F(UpdateMenu, TheMenuSaysWhetherTheServerWasReachedAndOfferedAnything)
{
    configureServer();
    // The offered version equals OwnVersion(), so the manual check reports that there is nothing
    // newer.
    http.setBody(kList, "Version=" + OwnVersion().toLatin1() + "\nUpdateFileName=p.run\n");
    createWindow();
    ASSERT_TRUE(test::waitUntil([&] { return !session->update().checking(); }, 10000)); // the start-up check
    // Building the main-button menu is what makes item N1 visible with its caption.
    window->prepareMainMenu(TfrmAO::MenuUse::MainButton);
    QAction *item = window->findChild<QAction *>(QStringLiteral("N1"));
    ASSERT_TRUE(item && item->isVisible());
    EXPECT_EQ(item->text(), QStringLiteral("更新"));

    QString text;
    test::answerMessageBox(true, &text);
    item->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return !text.isEmpty(); }, 10000));
    EXPECT_EQ(text, QStringLiteral("您当前使用的已经是最新版本了！"));

    // A 503 changes the message box text, and the window stays visible afterwards.
    http.set(kList, {503, "down", {}, -1});
    text.clear();
    test::answerMessageBox(true, &text);
    item->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return !text.isEmpty(); }, 10000));
    EXPECT_EQ(text, QStringLiteral("连接服务器失败！"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(UpdateMenu, ANewMajorVersionStartsTheUpdaterAndEndsTheClientWithoutAsking)
{
    configureServer();
    // The start-up check gets a 404. The newer list is served only after the hooks and config are
    // in place.
    http.set(kList, {404, "none yet", {}, -1});
    createWindow();
    ASSERT_TRUE(test::waitUntil([&] { return !session->update().checking(); }, 10000));
    // The updater is not really started here: it would wait for this test program to end.
    QStringList started;
    TUpdateService::Hooks hooks;
    // Each program start is recorded as the program followed by its arguments, and it reports
    // success without running anything.
    hooks.startProgram = [&](const QString &program, const QStringList &args, const QString &) {
        started << program << args;
        return true;
    };
    session->update().setHooks(hooks);
    // The updater of this build: a test program has none beside it.
    TUpdateService::Config config = session->update().config();
    config.updaterSource = QStringLiteral(QOR_UPDATER_BINARY);
    session->update().configure(config);
    const int major = OwnVersion().section(QLatin1Char('.'), 0, 0).toInt() + 1;
    http.setBody(kList, QStringLiteral("Version=%1.0.0.0\nUpdateFileName=p.run\n").arg(major).toLatin1());
    QSignalSpy quit(window.get(), &TfrmAO::quitRequested);

    window->findChild<QAction *>(QStringLiteral("N1"))->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return quit.count() == 1; }, 10000));
    EXPECT_FALSE(window->isVisible());
    const QString updater = QDir(paths::updateFolder()).absoluteFilePath(QStringLiteral("UpdateQor"));
    // Six entries means the program plus five arguments. Entry 3 is the third argument, the update
    // file, and entry 4 is this program's own path. The file at UpdateQor must carry
    // UpdaterVersion().
    ASSERT_EQ(started.size(), 6);
    EXPECT_EQ(started.at(0), updater);
    EXPECT_EQ(ReadFileVersion(updater), UpdaterVersion());
    EXPECT_EQ(started.at(3), QStringLiteral("p.run"));
    EXPECT_EQ(started.at(4), QCoreApplication::applicationFilePath());
    EXPECT_EQ(session->update().UpdateState, 1);
}

} // namespace
