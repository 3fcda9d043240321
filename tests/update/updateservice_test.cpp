// SPDX-License-Identifier: GPL-3.0-or-later
#include "localhttpserver.h"
#include "testsupport.h"

#include "common/datafolders.h"
#include "common/tdatetime.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "update/core/updatelistfetch.h"
#include "update/core/updateservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qor;
using qor::test::readFile;
using qor::test::writeFile;

namespace {

// The path the service requests for the update list under the configured server.
const QString kListPath = QStringLiteral("/uploadfiles/QorUpdata/Qor_Update.txt");

QByteArray listOffering(const char *version, const char *exe = nullptr)
{
    QByteArray t = QByteArray("Version=") + version + "\r\nUpdateFileName=qor-" + version + ".run\r\n";
    if (exe)
        t += QByteArray("ExeFileName=") + exe + "\r\n";
    return t;
}

class UpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder must exist before the database file is created in it and opened.
        ASSERT_TRUE(PrepareDataFolder());
        ASSERT_TRUE(CreateDatabaseFile(paths::databaseFile(), databasePassword()));
        ASSERT_TRUE(store.OpenDatabase(paths::databaseFile(), databasePassword()));
        ASSERT_TRUE(http.listen());
        updaterSource = root.file(QStringLiteral("UpdateQor-shipped"));
        ASSERT_TRUE(writeFile(updaterSource, "#!/bin/sh\n# the updater, QorFileVersion=1.0.0.6\n"));
    }

    // A 100 ms timer lets timer-driven rechecks happen within the wait; the hooks replace dialogs
    // and process start, recording each question, message and start in the fixture.
    std::unique_ptr<TUpdateService> makeService(const QString &server, const QString &own = QStringLiteral("1.0.1.0"))
    {
        TUpdateService::Config c;
        c.server = server;
        c.ownVersion = own;
        c.ownProgram = QStringLiteral("/opt/qor/Qor");
        c.updateFolder = paths::updateFolder();
        c.updaterSource = updaterSource;
        c.timerIntervalMs = 100;
        auto s = std::make_unique<TUpdateService>(store, c);
        TUpdateService::Hooks h;
        h.ask = [this](const QString &text) {
            questions.append(text);
            return answer;
        };
        h.inform = [this](const QString &text) { messages.append(text); };
        h.startProgram = [this](const QString &program, const QStringList &args, const QString &) {
            started.append(program);
            startedArgs = args;
            return startSucceeds;
        };
        s->setHooks(h);
        return s;
    }

    // Runs one check to its end; returns whether the server was reached.
    static bool finish(TUpdateService &, QSignalSpy &spy, int before)
    {
        // Signal number `before` is the one this check emitted; its first argument says whether
        // the server was reached, and a timeout also yields false.
        EXPECT_TRUE(test::waitUntil([&] { return spy.count() > before; }, 15000));
        return spy.count() > before && spy.at(before).at(0).toBool();
    }

    test::TempDataRoot root;
    TDMOperate store;
    test::LocalHttpServer http;
    QString updaterSource;
    QStringList questions, messages, started, startedArgs;
    bool answer = false;
    bool startSucceeds = true;
};

} // namespace

// Without a server, neither the start-up check nor a menu check sends a request, the timer stays
// off, and only the menu check tells the user.
TEST_F(UpdateServiceTest, NoServerConfiguredMeansNoCheck)
{
    auto s = makeService(QString());
    QSignalSpy done(s.get(), &TUpdateService::checkFinished);
    s->startChecking();
    EXPECT_FALSE(finish(*s, done, 0));
    EXPECT_FALSE(s->timerActive());
    s->checkFromMenu();
    EXPECT_FALSE(finish(*s, done, 1));
    EXPECT_EQ(messages, QStringList{QStringLiteral("未配置更新服务器。")});
    EXPECT_TRUE(http.requests().isEmpty());
}

TEST_F(UpdateServiceTest, SameVersionFromTheMenuIsTheLatest)
{
    http.setBody(kListPath, listOffering("1.0.1.0"));
    auto s = makeService(http.host());
    QSignalSpy done(s.get(), &TUpdateService::checkFinished);
    s->checkFromMenu();
    EXPECT_TRUE(finish(*s, done, 0));
    EXPECT_EQ(s->UpdateState, -1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("您当前使用的已经是最新版本了！")});
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(http.requests(), QStringList{kListPath});
}

// Declining leaves UpdateState 2; one timer tick asks again, then the timer stops, and waiting
// three intervals confirms no third question.
TEST_F(UpdateServiceTest, MinorUpdateDeclinedIsAskedOnceMoreByTheTimerThenTheTimerStops)
{
    http.setBody(kListPath, listOffering("1.0.2.0"));
    auto s = makeService(http.host());
    QSignalSpy done(s.get(), &TUpdateService::checkFinished);
    s->startChecking();
    EXPECT_TRUE(finish(*s, done, 0));
    EXPECT_EQ(questions, QStringList{QStringLiteral("LumbraQor发现新的版本，是否更新？")});
    EXPECT_EQ(s->UpdateState, 2);
    EXPECT_TRUE(s->timerActive()); // enabled after the start-up check whatever it found
    EXPECT_TRUE(finish(*s, done, 1));
    EXPECT_EQ(questions.size(), 2);
    EXPECT_FALSE(s->timerActive());
    QTest::qWait(300);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(started.isEmpty());
    QList<TStoredUpdate> rows;
    ASSERT_TRUE(store.GetUpdates(TDateTime(), rows));
    EXPECT_TRUE(rows.isEmpty()); // a declined update is not recorded
}

TEST_F(UpdateServiceTest, MinorUpdateAcceptedAndMajorUpdateStartTheUpdater)
{
    // The fixture lives across both passes, so recorded questions and starts are cleared, and the
    // rows of the first pass stay in the database.
    for (bool major : {false, true}) {
        SCOPED_TRACE(major ? "major" : "minor");
        questions.clear();
        started.clear();
        const char *version = major ? "2.0.0.0" : "1.0.2.0";
        http.setBody(kListPath, listOffering(version, major ? nullptr : "bin/QorNew"));
        answer = true;
        auto s = makeService(http.host());
        QSignalSpy done(s.get(), &TUpdateService::checkFinished);
        QSignalSpy quit(s.get(), &TUpdateService::quitRequested);
        s->startChecking();
        EXPECT_TRUE(finish(*s, done, 0));
        // The minor update is asked about once and accepted; the major one starts with no
        // question.
        EXPECT_EQ(questions.size(), major ? 0 : 1); // a new major version is not optional
        EXPECT_EQ(s->UpdateState, 1);
        EXPECT_EQ(quit.count(), 1);
        EXPECT_FALSE(s->timerActive());
        const QString updater = QDir(paths::updateFolder()).filePath(QStringLiteral("UpdateQor"));
        // The updater is copied into the update folder, made executable and started by absolute
        // path, after which the client asks to quit.
        EXPECT_EQ(started, QStringList{QDir(paths::updateFolder()).absoluteFilePath(QStringLiteral("UpdateQor"))});
        EXPECT_EQ(readFile(updater), readFile(updaterSource));
        EXPECT_TRUE(QFileInfo(updater).isExecutable());
        const QString pkg = QStringLiteral("qor-%1.run").arg(QLatin1String(version));
        // The relative ExeFileName bin/QorNew resolves against /opt/qor; without one the restart
        // target is the program itself.
        EXPECT_EQ(startedArgs, (QStringList{"1", QStringLiteral("http://%1/uploadfiles/QorUpdata/").arg(http.host()),
                                            pkg, "/opt/qor/Qor", major ? "/opt/qor/Qor" : "/opt/qor/bin/QorNew"}));
        QList<TStoredUpdate> rows;
        ASSERT_TRUE(store.GetUpdates(TDateTime(), rows));
        bool found = false;
        for (const TStoredUpdate &r : rows)
            if (r.version == QLatin1String(version)) {
                found = true;
                EXPECT_EQ(r.fileName, pkg);
                // The started package is stored with isUpdate 0, which SetUpdateInstalled later
                // changes to 1.
                EXPECT_EQ(r.isUpdate, 0);
            }
        EXPECT_TRUE(found);
    }
}

// A new major version installs without a question once; when it was started before and never ran
// (its package left the programs as they were), it is asked for rather than fetched again at every start.
TEST_F(UpdateServiceTest, AMajorUpdateThatNeverRanIsAskedForInsteadOfRepeated)
{
    http.setBody(kListPath, listOffering("2.0.0.0"));
    ASSERT_TRUE(store.SaveUpdate(QStringLiteral("2.0.0.0"), QStringLiteral("qor-2.0.0.0.run"),
                                 TDateTime(TDateTime::now().value - 1), 0, 0));
    answer = false;
    auto s = makeService(http.host());
    QSignalSpy done(s.get(), &TUpdateService::checkFinished);
    s->startChecking();
    EXPECT_TRUE(finish(*s, done, 0));
    EXPECT_EQ(questions, QStringList{QStringLiteral("LumbraQor发现新的版本，是否更新？")});
    EXPECT_EQ(s->UpdateState, 2);
    EXPECT_TRUE(started.isEmpty());
    s->stop();
}

TEST_F(UpdateServiceTest, TheUpdaterIsReplacedUnlessItHasTheShippedVersion)
{
    auto s = makeService(http.host());
    const QString updater = QDir(paths::updateFolder()).filePath(QStringLiteral("UpdateQor"));
    QDir(paths::updateFolder()).removeRecursively();
    // The update folder was just removed, so the first call must create it before copying.
    ASSERT_TRUE(s->WriteUpdaterProgram()); // the folder is made
    EXPECT_EQ(readFile(updater), readFile(updaterSource));
    EXPECT_TRUE(QFileInfo(updater).isExecutable());
    ASSERT_TRUE(writeFile(updater, "an older updater, QorFileVersion=1.0.0.5"));
    ASSERT_TRUE(s->WriteUpdaterProgram());
    EXPECT_EQ(readFile(updater), readFile(updaterSource));
    // The same version is used as it is.
    const QByteArray same = "the same version, built elsewhere, QorFileVersion=1.0.0.6";
    ASSERT_TRUE(writeFile(updater, same));
    ASSERT_TRUE(s->WriteUpdaterProgram());
    EXPECT_EQ(readFile(updater), same);

    // Without the shipped updater nothing can start: the client keeps running.
    QFile::remove(updaterSource);
    // With the source gone, even a major update that needs no question ends with a message, no
    // start and no quit request.
    EXPECT_FALSE(s->WriteUpdaterProgram());
    http.setBody(kListPath, listOffering("2.0.0.0"));
    QSignalSpy done(s.get(), &TUpdateService::checkFinished);
    QSignalSpy quit(s.get(), &TUpdateService::quitRequested);
    s->startChecking();
    EXPECT_TRUE(finish(*s, done, 0));
    EXPECT_EQ(messages, QStringList{QStringLiteral("创建更新执行程序失败！")});
    EXPECT_EQ(quit.count(), 0);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdateServiceTest, ListsThatOfferNothing)
{
    // Each list fails for one reason: too few lines, blank or three-part or older version, a path
    // as package name, or an absolute ExeFileName.
    const QByteArray lists[] = {
        "Version=1.0.2.0\n",                            // fewer than two lines
        "Version=\nUpdateFileName=p.run\n",             // blank version
        "Version=1.1\nUpdateFileName=p.run\n",          // not four parts
        "Version=1.0.0.9\nUpdateFileName=p.run\n",      // older
        "Version=1.0.2.0\nUpdateFileName=../../evil\n", // a path, not a name
        "Version=1.0.2.0\nUpdateFileName=p\nExeFileName=/bin/sh\n",
    };
    // Every question would be accepted, so no question and no start prove that none of these lists
    // offered anything.
    answer = true;
    for (const QByteArray &list : lists) {
        SCOPED_TRACE(list.constData());
        messages.clear();
        http.setBody(kListPath, list);
        auto s = makeService(http.host());
        QSignalSpy done(s.get(), &TUpdateService::checkFinished);
        s->checkFromMenu();
        EXPECT_TRUE(finish(*s, done, 0));
        EXPECT_EQ(messages, QStringList{QStringLiteral("您当前使用的已经是最新版本了！")});
    }
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(started.isEmpty());
}

// An unsafe list offers nothing, and the log says so, with the server's text escaped.
TEST_F(UpdateServiceTest, AnUnsafeListIsLogged)
{
    http.setBody(kListPath, "Version=1.0.2.0\nUpdateFileName=../e\x1bvil\n");
    auto s = makeService(http.host());
    QSignalSpy done(s.get(), &TUpdateService::checkFinished);
    s->checkFromMenu();
    EXPECT_TRUE(finish(*s, done, 0));
    const QByteArray log = readFile(QDir(paths::updateFolder()).filePath(QStringLiteral("update.log")));
    EXPECT_TRUE(log.trimmed().endsWith("check: update list unsafe, ignored: ../e\\x1bvil")) << log.toStdString();
    // One newline in the whole log shows the escape character stayed inside the single logged
    // line.
    EXPECT_EQ(log.count('\n'), 1);
}

TEST_F(UpdateServiceTest, RedirectsAreFollowed)
{
    // The first redirect gives an absolute URL and the second a path-only Location resolved
    // against the same server, so three requests reach it.
    http.set(kListPath, {302, {}, http.url(QStringLiteral("/moved")).toLatin1(), -1});
    http.set(QStringLiteral("/moved"), {301, {}, "/moved/again", -1});
    http.setBody(QStringLiteral("/moved/again"), listOffering("1.0.1.0"));
    auto s = makeService(http.host());
    QSignalSpy done(s.get(), &TUpdateService::checkFinished);
    s->checkFromMenu();
    EXPECT_TRUE(finish(*s, done, 0));
    EXPECT_EQ(messages, QStringList{QStringLiteral("您当前使用的已经是最新版本了！")});
    EXPECT_EQ(http.requests().size(), 3);
}

TEST_F(UpdateServiceTest, UnreachableServerFailsAndTheTimerRetries)
{
    // Listening and then closing leaves a local port that refuses connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    for (const QString &server : {host, http.host()}) {
        SCOPED_TRACE(server.toStdString());
        if (server == http.host())
            http.set(kListPath, {500, "boom", {}, -1}); // an HTTP error is a failure too
        messages.clear();
        auto s = makeService(server);
        QSignalSpy done(s.get(), &TUpdateService::checkFinished);
        s->checkFromMenu();
        EXPECT_FALSE(finish(*s, done, 0));
        EXPECT_EQ(messages, QStringList{QStringLiteral("连接服务器失败！")});
        s->startChecking();
        // A failed start-up check still arms the timer, and each failed tick keeps it running.
        EXPECT_FALSE(finish(*s, done, 1));
        EXPECT_TRUE(s->timerActive());
        EXPECT_FALSE(finish(*s, done, 2)); // the tick tried again and failed
        EXPECT_TRUE(s->timerActive());     // and keeps trying
    }
}

TEST(UpdateListFetch, StalledOrOversizedRepliesFail)
{
    test::LocalHttpServer http;
    ASSERT_TRUE(http.listen());
    // The reply announces 1000 bytes but sends only 10, so the 300 ms timeout must end the fetch.
    http.set(QStringLiteral("/stall"), {200, QByteArray(1000, 'a'), {}, 10});
    // kMaxBytes + 1 fails while exactly kMaxBytes succeeds, so the limit is inclusive.
    http.setBody(QStringLiteral("/big"), QByteArray(TUpdateListFetch::kMaxBytes + 1, 'b'));
    http.setBody(QStringLiteral("/fine"), QByteArray(TUpdateListFetch::kMaxBytes, 'c'));
    struct Case {
        const char *path;
        bool ok;
    };
    for (const Case c : {Case{"/stall", false}, Case{"/big", false}, Case{"/fine", true}}) {
        SCOPED_TRACE(c.path);
        TUpdateListFetch fetch;
        QSignalSpy done(&fetch, &TUpdateListFetch::finished);
        ASSERT_TRUE(fetch.start(QUrl(http.url(QLatin1String(c.path))), 300));
        // A second start while one fetch runs is refused and does not disturb the first.
        EXPECT_FALSE(fetch.start(QUrl(http.url(QLatin1String(c.path))), 300)); // one at a time
        ASSERT_TRUE(test::waitUntil([&] { return done.count() == 1; }, 10000));
        EXPECT_EQ(done.at(0).at(0).toBool(), c.ok);
        if (c.ok) {
            EXPECT_EQ(done.at(0).at(1).toByteArray().size(), TUpdateListFetch::kMaxBytes);
        }
    }
}

TEST_F(UpdateServiceTest, OldPackagesArePurgedAndTheRunningVersionMarkedInstalled)
{
    auto s = makeService(QString());
    QDir().mkpath(paths::updateFolder());
    const QDir folder(paths::updateFolder());
    const double now = TDateTime::now().value;
    // Both old rows and all four files named after old.run go, yet ../outside is not followed out
    // of the update folder, so QorData/outside survives.
    ASSERT_TRUE(store.SaveUpdate(QStringLiteral("1.0.0.1"), QStringLiteral("old.run"), TDateTime(now - 400), 1, 0));
    ASSERT_TRUE(store.SaveUpdate(QStringLiteral("1.0.0.2"), QStringLiteral("../outside"), TDateTime(now - 400), 1, 0));
    ASSERT_TRUE(store.SaveUpdate(QStringLiteral("1.0.1.0"), QStringLiteral("new.run"), TDateTime(now - 10), 0, 0));
    const QStringList old = {"old.run", "old.run.sig", "old.run.manifest", "old.run.manifest.sig"};
    for (const QString &name : old)
        ASSERT_TRUE(writeFile(folder.filePath(name), "x"));
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("new.run")), "x"));
    ASSERT_TRUE(writeFile(root.file(QStringLiteral("QorData/outside")), "keep"));

    ASSERT_TRUE(s->SetUpdateInstalled());
    s->PurgeOldPackages();

    for (const QString &name : old)
        EXPECT_FALSE(QFile::exists(folder.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("new.run"))));
    EXPECT_TRUE(QFile::exists(root.file(QStringLiteral("QorData/outside"))));
    QList<TStoredUpdate> rows;
    ASSERT_TRUE(store.GetUpdates(TDateTime(), rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).version, QStringLiteral("1.0.1.0"));
    EXPECT_EQ(rows.at(0).isUpdate, 1);
}
