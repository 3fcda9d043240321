// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/filesendserver.h"
#include "httpclient.h"
#include "instanceguard.h"
#include "localhttpserver.h"
#include "modaldriver.h"
#include "processes.h"
#include "signingkey.h"
#include "testsupport.h"
#include "tform1.h"
#include "updaterapp.h"

#include "widgets/msgdlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qor;
using qor::test::readFile;
using qor::test::writeFile;

namespace {

// Looks only at visible top-level TfrmDlg widgets; the tests call it after a run ends to prove no
// dialog was left on screen.
bool anyMessageBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmDlg *>(w) && w->isVisible())
            return true;
    return false;
}

// Prefix under which every package file is served; args() turns it into the base URL, and request
// logs are compared against it plus file names, so a change here moves both sides.
const QString kBase = QStringLiteral("/uploadfiles/QorUpdata/");

// An install as the client leaves it for the updater: the program waited for
// (a copy of sleep, so a real process runs from its path), the program to start
// when done (a script leaving a mark), the update folder and a package served
// over loopback HTTP.
class UpdaterFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(updateFolder()));
        // A stand-in for the client: a real process runs from its path, and it carries a version marker.
        ASSERT_TRUE(writeFile(client(), readFile(QStringLiteral("/bin/sleep")) + "\nQorFileVersion=1.0.1.0\n", true));
        // The script finds its folder through "$0", so the restarted mark lands beside it whatever
        // working directory the updater starts it with.
        ASSERT_TRUE(writeFile(restart(), "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/restarted\"\n", true));
        // args() takes its URL from http, so the server must be listening before any form is made.
        ASSERT_TRUE(http.listen());
        // The package puts its mark beside the installed program it was told about.
        package = "#!/bin/sh\necho \"$QOR_INSTALL_DIR|$(pwd)\" > \"$QOR_INSTALL_DIR/installed\"\n";
    }

    // The updater downloads, logs and leaves temporary files here; after a failure the tests
    // expect update.log to be the only file left.
    QString updateFolder() const { return dir.filePath(QStringLiteral("QorData/Update")); }
    QString client() const { return dir.filePath(QStringLiteral("Qor")); }
    QString restart() const { return dir.filePath(QStringLiteral("QorNew")); }
    // A mark file in the install folder, written by a script; tests poll for it to learn that the
    // script ran.
    QString mark(const char *name) const { return dir.filePath(QLatin1String(name)); }
    QString inUpdate(const QString &name) const { return QDir(updateFolder()).filePath(name); }

    // The package with its manifest and the manifest's signature.
    void serve(const QByteArray &body, const QByteArray &manifest, const QByteArray &signature,
               bool withSignature = true)
    {
        http.setBody(kBase + QStringLiteral("p.run"), body);
        http.setBody(kBase + QStringLiteral("p.run.manifest"), manifest);
        if (withSignature)
            http.setBody(kBase + QStringLiteral("p.run.manifest.sig"), signature);
    }
    QByteArray manifestOf(const QByteArray &body, const QByteArray &version = "1.0.2.0") const
    {
        return test::ManifestFor(version, "p.run", body);
    }
    // Signs exactly the manifest bytes that are served, so any change to either one breaks the
    // signature.
    void serveSigned(const QByteArray &body) { serve(body, manifestOf(body), key.sign(manifestOf(body))); }

    // Mode "1" pairs with a base URL; then come the package name, the program to wait for, and the
    // program to start afterwards. Mode "2" instead takes host, port and a remote path, as in the
    // LAN test.
    QStringList args() const
    {
        return {QStringLiteral("1"), http.url(kBase), QStringLiteral("p.run"), client(), restart()};
    }

    // A 5 ms step keeps the form's timed steps short, so the waits in these tests stay brief.
    std::unique_ptr<TForm1> makeForm(const QString &publicKey)
    {
        auto f = std::make_unique<TForm1>(args(), updateFolder(), publicKey);
        f->setStepMs(5);
        return f;
    }

    // Everything the tests write lives here and goes away with the fixture.
    QTemporaryDir dir;
    test::LocalHttpServer http;
    // Generates a fresh key; its public half in base64 is what the form is given to check against.
    test::SigningKey key;
    QByteArray package;
};

} // namespace

// Each case is malformed: no arguments, mode "3" or "x", one argument short, a blank package name,
// a name leading out of the folder, and mode "2" with port 0 and a relative path. The form must
// finish without showing itself or any dialog, and must record no failure reason.
TEST(Updater, BadArgumentsCloseSilently)
{
    QTemporaryDir dir;
    const QList<QStringList> cases = {
        {},
        {"3", "http://127.0.0.1:1/u/", "p.run", "/a/Qor", "/a/Qor"},
        {"x", "http://127.0.0.1:1/u/", "p.run", "/a/Qor", "/a/Qor"},
        {"1", "http://127.0.0.1:1/u/", "p.run", "/a/Qor"},
        {"1", "http://127.0.0.1:1/u/", "  ", "/a/Qor", "/a/Qor"},
        {"1", "http://127.0.0.1:1/u/", "../p.run", "/a/Qor", "/a/Qor"}, // the package lands in this folder only
        {"2", "127.0.0.1", "0", "./Update/p.run", "/a/Qor", "/a/Qor"},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        TForm1 form(args, dir.path(), QString());
        QSignalSpy done(&form, &TForm1::finished);
        form.show();
        EXPECT_TRUE(test::waitUntil([&] { return done.count() == 1; }, 2000));
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(anyMessageBox());
        EXPECT_TRUE(form.failureReason().isEmpty());
    }
    // Nothing was downloaded and not even update.log was written, so bad arguments leave the
    // update folder untouched.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// While a first holder keeps the lock, a second acquire fails. RunUpdater then shows one message
// and returns 0 rather than updating. Leaving the scope destroys both holders, which frees the
// lock again.
TEST(Updater, OneInstanceAtATime)
{
    QTemporaryDir dir;
    const QString lock = dir.filePath(QStringLiteral("update.lock"));
    {
        TUpdaterInstance first(lock);
        ASSERT_TRUE(first.acquire());
        TUpdaterInstance second(lock);
        EXPECT_FALSE(second.acquire());
        QString text;
        // Armed before RunUpdater so the box it opens is answered and its text captured; otherwise
        // the call would wait on the box.
        test::answerMessageBox(true, &text);
        EXPECT_EQ(RunUpdater({QStringLiteral("1")}, dir.path(), lock), 0);
        EXPECT_EQ(text, QStringLiteral("升级程序已启动！"));
    }
    TUpdaterInstance after(lock); // the lock goes with its holder
    EXPECT_TRUE(after.acquire());
}

// IsProcessRunning goes by the program's path, not its name. The copy of sleep is found by its own
// path, but not by another name in the same folder or by the same name in another folder.
TEST(Updater, ProcessesAreFoundByTheirProgramPath)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Qor"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    EXPECT_FALSE(IsProcessRunning(program));
    QProcess p;
    p.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_TRUE(IsProcessRunning(program));
    // The path is matched after resolving it, so a "/./" in it still finds the process.
    EXPECT_TRUE(IsProcessRunning(dir.path() + QStringLiteral("/./Qor")));
    EXPECT_FALSE(IsProcessRunning(dir.filePath(QStringLiteral("Other"))));
    // A program of the same name elsewhere is another program.
    QTemporaryDir other;
    EXPECT_FALSE(IsProcessRunning(other.filePath(QStringLiteral("Qor"))));
    p.kill();
    p.waitForFinished();
    EXPECT_FALSE(IsProcessRunning(program));
}

// The key is read from [Update] PublicKey in Qor.INI, two levels above the update folder: dir
// holds the INI, and the update folder is dir/QorData/Update.
TEST(Updater, PublicKeyComesFromTheClientsSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("QorData/Update"))));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("Qor.INI")), "[Update]\nPublicKey=abc=\n"));
    EXPECT_EQ(UpdaterPublicKey(dir.filePath(QStringLiteral("QorData/Update"))), QStringLiteral("abc="));
}

// While the client copy runs, the form must show its waiting text, creep the bar and make no
// request. After the client is killed, it fetches package, manifest and signature in that order
// and clears the stale temp. It then runs the package with QOR_INSTALL_DIR set to the client's
// folder and the update folder as working directory, and finally starts the restart script.
TEST_F(UpdaterFlowTest, WaitsForTheClientThenRunsASignedPackageAndRestarts)
{
    serveSigned(package);
    // Leftovers of an earlier failed run go first.
    ASSERT_TRUE(writeFile(inUpdate(QStringLiteral("p.run_Temp")), "stale"));
    QProcess running;
    running.start(client(), {QStringLiteral("60")});
    ASSERT_TRUE(running.waitForStarted());

    auto form = makeForm(key.publicKeyBase64());
    QSignalSpy done(form.get(), &TForm1::finished);
    form->show();
    auto *label = form->findChild<QLabel *>(QStringLiteral("Lbl_Show"));
    auto *bar = form->findChild<QProgressBar *>(QStringLiteral("Pb_Show"));
    ASSERT_TRUE(label && bar);
    EXPECT_EQ(form->size(), QSize(392, 93));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    ASSERT_TRUE(test::waitUntil([&] { return bar->value() > 5; }, 3000)); // the bar creeps while the client runs
    EXPECT_EQ(label->text(), QStringLiteral("正在等待程序结束......"));
    // Nothing is fetched while the waited-for program is still running.
    EXPECT_TRUE(http.requests().isEmpty());

    running.kill();
    running.waitForFinished();
    ASSERT_TRUE(test::waitUntil([&] { return done.count() == 1; }, 20000));
    EXPECT_FALSE(anyMessageBox());
    EXPECT_TRUE(form->failureReason().isEmpty()) << form->failureReason().toStdString();
    EXPECT_EQ(http.requests(), (QStringList{kBase + "p.run", kBase + "p.run.manifest", kBase + "p.run.manifest.sig"}));
    EXPECT_EQ(readFile(inUpdate(QStringLiteral("p.run"))), package);
    EXPECT_FALSE(QFile::exists(inUpdate(QStringLiteral("p.run_Temp"))));
    // The mark holds "$QOR_INSTALL_DIR|$(pwd)", i.e. the client's folder, then the absolute update
    // folder.
    EXPECT_EQ(readFile(mark("installed")).trimmed(),
              (dir.path() + QLatin1Char('|') + QDir(updateFolder()).absolutePath()).toUtf8());
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(mark("restarted")); }, 5000));
}

// Each case breaks one link between key, signature, manifest, package and version. The form must
// then ask once, naming the reason, whether to run the old program. The package never runs, only
// update.log remains, and the restart script runs exactly when the answer is yes.
TEST_F(UpdaterFlowTest, APackageWithoutAValidSignedManifestNeverRuns)
{
    test::SigningKey other;
    QByteArray tampered = package;
    tampered.append("echo tampered >> \"$QOR_INSTALL_DIR/installed\"\n");
    const QByteArray manifest = manifestOf(package);
    // The client runs 1.0.1.0 (its marker); the list may claim anything, the signed version decides.
    const QByteArray older = manifestOf(package, "1.0.0.9"), same = manifestOf(package, "1.0.1.0");
    // Signed and versioned correctly, but it names q.run while p.run is served, so the file check
    // fails.
    const QByteArray otherName = test::ManifestFor("1.0.2.0", "q.run", package);
    struct Case {
        const char *name;
        QByteArray body, manifest, signature;
        bool withSignature;
        QString publicKey;
        bool runOld;
        QString reason;
    };
    const QString pk = key.publicKeyBase64();
    const QString unsigned_ = QStringLiteral("签名无效"), wrong = QStringLiteral("文件与签名不符"),
                  notNewer = QStringLiteral("版本不比当前版本新");
    const Case cases[] = {
        {"missing signature", package, manifest, {}, false, pk, true, QStringLiteral("下载失败")},
        {"signed with another key", package, manifest, other.sign(manifest), true, pk, false, unsigned_},
        {"no key configured", package, manifest, key.sign(manifest), true, QString(), false, unsigned_},
        {"package changed after signing", tampered, manifest, key.sign(manifest), true, pk, true, wrong},
        {"manifest of another package", package, otherName, key.sign(otherName), true, pk, false, wrong},
        {"an older signed package", package, older, key.sign(older), true, pk, false, notNewer},
        {"the running version again", package, same, key.sign(same), true, pk, true, notNewer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed each pass so the restarted check sees only this case's run.
        QFile::remove(mark("restarted"));
        // Resets the signature to 404 every pass. serve leaves it alone when withSignature is
        // false, so without this reset an earlier case's signature would still be served to the
        // missing-signature case.
        http.set(kBase + QStringLiteral("p.run.manifest.sig"), {404, "missing", {}, -1});
        serve(c.body, c.manifest, c.signature, c.withSignature);
        auto form = makeForm(c.publicKey);
        QSignalSpy done(form.get(), &TForm1::finished);
        QString question;
        test::answerMessageBox(c.runOld, &question);
        form->show();
        ASSERT_TRUE(test::waitUntil([&] { return done.count() == 1; }, 10000));
        // The box and the log name the cause.
        EXPECT_EQ(question, QStringLiteral("更新信息失败（%1），是否执行旧程序？").arg(c.reason));
        EXPECT_EQ(form->failureReason(), c.reason);
        // The reason must end the log's last line as "p.run failed: " plus the reason.
        const QList<QByteArray> log = readFile(inUpdate(QStringLiteral("update.log"))).trimmed().split('\n');
        EXPECT_TRUE(log.last().endsWith(("p.run failed: " + c.reason).toUtf8())) << log.last().toStdString();
        // Every download deleted.
        EXPECT_EQ(QDir(updateFolder()).entryList(QDir::Files), QStringList{QStringLiteral("update.log")});
        EXPECT_FALSE(QFile::exists(mark("installed")));
        // The old program starts only when the user says so.
        if (c.runOld)
            EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(mark("restarted")); }, 5000));
        else {
            // Gives a wrongly started script time to leave its mark before the test asserts that
            // it did not.
            QTest::qWait(300);
            EXPECT_FALSE(QFile::exists(mark("restarted")));
        }
    }
}

// Whoever can write the update folder swaps the package after it was checked: what runs, and what
// the package reads of itself ($0, as a self-extracting package does), are still the bytes checked.
TEST_F(UpdaterFlowTest, TheBytesThatRunAreTheBytesChecked)
{
    const QByteArray genuine = "#!/bin/sh\ncat \"$0\" > \"$QOR_INSTALL_DIR/ran\"\n";
    const QByteArray swapped = "#!/bin/sh\necho swapped > \"$QOR_INSTALL_DIR/ran\"\n";
    serveSigned(genuine);
    auto form = makeForm(key.publicKeyBase64());
    int swaps = 0;
    form->setBeforeRunHook([&] {
        const QString path = inUpdate(QStringLiteral("p.run"));
        QFile::remove(path);
        // Counting writes that succeed, and expecting exactly 1, proves that the swap really
        // happened; the test cannot pass merely because the hook never fired.
        swaps += writeFile(path, swapped, true) ? 1 : 0;
    });
    QSignalSpy done(form.get(), &TForm1::finished);
    form->show();
    ASSERT_TRUE(test::waitUntil([&] { return done.count() == 1; }, 20000));
    EXPECT_EQ(swaps, 1);
    EXPECT_TRUE(form->failureReason().isEmpty()) << form->failureReason().toStdString();
    EXPECT_EQ(readFile(mark("ran")), genuine);
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(mark("restarted")); }, 5000));
}

// The server answers with 100000 bytes but stops after 1000, as the bar stopping at 1000 of 100000
// shows. The timeout is driven by FakeClock, not real time.
TEST_F(UpdaterFlowTest, AStalledServerFailsAfterFifteenSecondsOnTheClock)
{
    test::FakeClock fake;
    http.set(kBase + QStringLiteral("p.run"), {200, QByteArray(100000, 'x'), {}, 1000});
    auto form = makeForm(key.publicKeyBase64());
    QSignalSpy done(form.get(), &TForm1::finished);
    auto *bar = form->findChild<QProgressBar *>(QStringLiteral("Pb_Show"));
    QString question;
    test::answerMessageBox(false, &question);
    QElapsedTimer real;
    real.start();
    form->show();
    ASSERT_TRUE(test::waitUntil([&] { return bar->value() == 1000; }, 5000));
    EXPECT_EQ(bar->maximum(), 100000);
    // 14000 ms on the fake clock is still under 15 s; waiting 1500 ms of real time lets the form
    // check at least once, so a failure that came too early would show here.
    fake.advance(14000);
    QTest::qWait(1500); // a tick or more: not yet
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(question.isEmpty());
    // The fake clock reaches 15000 ms, so the next check fails the download. The real elapsed time
    // staying under 10 s shows that the timeout follows the fake clock.
    fake.advance(1000);
    ASSERT_TRUE(test::waitUntil([&] { return done.count() == 1; }, 5000));
    EXPECT_LT(real.elapsed(), 10000);
    EXPECT_EQ(question, QStringLiteral("更新信息失败（下载失败），是否执行旧程序？"));
    EXPECT_EQ(form->failureReason(), QStringLiteral("下载失败"));
    // The partial download is deleted, and only the log stays.
    EXPECT_EQ(QDir(updateFolder()).entryList(QDir::Files), QStringList{QStringLiteral("update.log")});
}

// Mode "2" passes a host, a port and the remote path, so the form fetches the three files
// published by a TFileSendServer instead of over HTTP. It then checks them, runs the package and
// restarts, as in the HTTP flow.
TEST_F(UpdaterFlowTest, FromALanPeersFileServer)
{
    // The colleague publishes the package and its signature on its file server.
    QTemporaryDir peer;
    const QString remote = peer.filePath(QStringLiteral("p.run"));
    ASSERT_TRUE(writeFile(remote, package));
    ASSERT_TRUE(writeFile(remote + QStringLiteral(".manifest"), manifestOf(package)));
    ASSERT_TRUE(writeFile(remote + QStringLiteral(".manifest.sig"), key.sign(manifestOf(package))));
    TFileSendServer server;
    server.SetBindAddress(QHostAddress::LocalHost);
    // Port 0 is set first; the form is then given server.port(), the port the server actually
    // bound.
    server.SetPort(0);
    ASSERT_TRUE(server.SetActive(true));
    // All three files are published, since the form asks for the package path and the same path
    // with .manifest and .manifest.sig added.
    server.publications().publish(remote);
    server.publications().publish(remote + QStringLiteral(".manifest"));
    server.publications().publish(remote + QStringLiteral(".manifest.sig"));

    TForm1 form(
        {QStringLiteral("2"), QStringLiteral("127.0.0.1"), QString::number(server.port()), remote, client(), restart()},
        updateFolder(), key.publicKeyBase64());
    form.setStepMs(5);
    QSignalSpy done(&form, &TForm1::finished);
    form.show();
    ASSERT_TRUE(test::waitUntil([&] { return done.count() == 1; }, 20000));
    EXPECT_TRUE(form.failureReason().isEmpty()) << form.failureReason().toStdString();
    EXPECT_EQ(readFile(inUpdate(QStringLiteral("p.run"))), package);
    EXPECT_TRUE(QFile::exists(mark("installed")));
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(mark("restarted")); }, 5000));
}
