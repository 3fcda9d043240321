// SPDX-License-Identifier: GPL-3.0-or-later
#include "localhttpserver.h"
#include "processes.h"
#include "testsupport.h"

#include "common/datafolders.h"
#include "common/tdatetime.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "update/core/updateservice.h"
#include "update/core/updateversion.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>

using namespace qor;
using qor::test::readFile;
using qor::test::writeFile;

namespace {

// Runs a program to its end; its standard output, or nothing when it failed.
std::optional<QByteArray> run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// Ends whatever still runs from path (an updater left waiting on a question when the test failed).
void killProgram(const QString &path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const int id = pid.toInt(&numeric);
        if (numeric && !wanted.isEmpty() &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            ::kill(id, SIGKILL);
    }
}

const char *const kPrograms[] = {"Qor", "qor-peer", "UpdateQor", "qor-sheetread"};
constexpr int kProgramCount = int(std::size(kPrograms));

// An older version of the same length: every digit 0.
QString zeroed(QString version)
{
    for (QChar &c : version)
        if (c != QLatin1Char('.'))
            c = QLatin1Char('0');
    return version;
}

// The program with its version marker set to another version of the same length.
QByteArray withVersion(QByteArray program, const QString &from, const QString &to)
{
    const QByteArray marker(kFileVersionMarker);
    const qsizetype at = program.indexOf(marker + from.toLatin1());
    if (at >= 0)
        program.replace(at, marker.size() + from.size(), marker + to.toLatin1());
    return program;
}

} // namespace

// A portable install made from this build updates itself from make-update.sh output served over
// loopback HTTP: the update check finds the newer version, the updater it starts fetches the signed
// package, the package replaces the programs, and the program named by the list starts.
TEST(UpdateEndToEnd, APortableInstallUpdatesItselfFromMakeUpdateOutput)
{
    test::TempDataRoot root; // the install folder is the data root, as in a portable install
    const QDir install(root.path());
    const QString build = QStringLiteral(QOR_BUILD_DIR);
    const QStringList built = {build + "/src/app/Qor", build + "/peer/qor-peer", build + "/updater/UpdateQor",
                               build + "/src/libexec/qor/qor-sheetread"};
    // The installed client is older than the build, which the package carries.
    const QString installedVersion = zeroed(OwnVersion());
    ASSERT_TRUE(IsNewerVersion(installedVersion, OwnVersion()));
    for (int i = 0; i < kProgramCount; ++i)
        ASSERT_TRUE(writeFile(install.filePath(QLatin1String(kPrograms[i])),
                              withVersion(readFile(built[i]), OwnVersion(), installedVersion), true))
            << built[i].toStdString();
    ASSERT_EQ(ReadFileVersion(install.filePath("Qor")), installedVersion);
    ASSERT_TRUE(writeFile(install.filePath("restarted.sh"),
                          "#!/bin/sh\ncd \"$(dirname \"$0\")\" && echo started > restarted\n", true));

    // The next version: the same programs with something added, so the replacement shows.
    QTemporaryDir next;
    for (int i = 0; i < kProgramCount; ++i) {
        const QString target = next.filePath(
            QStringLiteral("%1/%2").arg(QFileInfo(built[i]).path().mid(build.size() + 1), QLatin1String(kPrograms[i])));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        ASSERT_TRUE(writeFile(target, readFile(built[i]) + "\nnext version\n", true));
    }
    const QString key = next.filePath("key.pem");
    ASSERT_TRUE(run("openssl", {"genpkey", "-algorithm", "ed25519", "-out", key}));
    const QString served = next.filePath("served");
    const QString script = QStringLiteral(QOR_MAKE_UPDATE);
    ASSERT_TRUE(run("bash", {script, "--build", next.path(), "--key", key, "--out", served, "--exe", "restarted.sh"}));
    const QByteArray publicKey = run("bash", {script, "--public-key", key}).value_or(QByteArray()).trimmed();
    ASSERT_EQ(QByteArray::fromBase64(publicKey).size(), 32);

    test::LocalHttpServer http;
    ASSERT_TRUE(http.listen());
    for (const QString &name : QDir(served).entryList(QDir::Files))
        http.setBody("/uploadfiles/QorUpdata/" + name, readFile(QDir(served).filePath(name)));
    ASSERT_TRUE(
        writeFile(paths::iniFile(), "[Update]\nServer=" + http.host().toLatin1() + "\nPublicKey=" + publicKey + "\n"));

    ASSERT_TRUE(PrepareDataFolder());
    TDMOperate store;
    ASSERT_TRUE(CreateDatabaseFile(paths::databaseFile(), databasePassword()));
    ASSERT_TRUE(store.OpenDatabase(paths::databaseFile(), databasePassword()));

    TUpdateService service(store);
    TUpdateService::Config config = TUpdateService::clientConfig();
    ASSERT_EQ(config.server, http.host());
    config.ownVersion = installedVersion;
    config.ownProgram = install.filePath("Qor"); // this test stands in for the program that ends
    config.updaterSource = ShippedUpdater(install.path());
    ASSERT_EQ(config.updaterSource, install.filePath("UpdateQor"));
    service.configure(config);
    QStringList asked;
    TUpdateService::Hooks hooks;
    hooks.ask = [&](const QString &text) {
        asked << text;
        return true;
    };
    service.setHooks(hooks);
    QSignalSpy quit(&service, &TUpdateService::quitRequested);

    const QString updater = QDir(paths::updateFolder()).filePath("UpdateQor");
    service.startChecking();
    const bool restarted = test::waitUntil([&] { return QFile::exists(install.filePath("restarted")); }, 60000);
    // Whatever happened, nothing of the test keeps running.
    const bool updaterEnded = test::waitUntil([&] { return !IsProcessRunning(updater); }, 10000);
    killProgram(updater);
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(updaterEnded);
    // Asked unless the installed copy's major part differs (zeroing it may change it): then it is mandatory.
    EXPECT_EQ(asked.size(), MajorPart(installedVersion) == MajorPart(OwnVersion()) ? 1 : 0);
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(service.UpdateState, 1);
    EXPECT_EQ(ReadFileVersion(updater), UpdaterVersion());
    for (const char *program : kPrograms)
        EXPECT_EQ(
            readFile(install.filePath(QLatin1String(program))),
            readFile(
                QDirIterator(next.path(), {QLatin1String(program)}, QDir::Files, QDirIterator::Subdirectories).next()))
            << program;
    EXPECT_TRUE(QFileInfo(install.filePath("Qor")).isExecutable());
    EXPECT_TRUE(isPortableInstall(install.path())); // the package marks the folder
    const QString package = QDir(paths::updateFolder()).filePath("qor-update-" + OwnVersion() + ".run");
    EXPECT_TRUE(QFile::exists(package + ".manifest.sig"));
    QList<TStoredUpdate> rows;
    ASSERT_TRUE(store.GetUpdates(TDateTime(), rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).version, OwnVersion());
}

// A package whose programs carry another version than the one offered would offer itself again
// after it ran; make-update.sh refuses to make one.
TEST(UpdateEndToEnd, MakeUpdateRefusesAVersionOtherThanTheBuilt)
{
    QTemporaryDir build;
    ASSERT_TRUE(QDir().mkpath(build.filePath("src/app")));
    ASSERT_TRUE(writeFile(build.filePath("src/app/Qor"), "#!/bin/sh\n# QorFileVersion=1.0.2.0\n", true));
    const QString key = build.filePath("key.pem");
    ASSERT_TRUE(run("openssl", {"genpkey", "-algorithm", "ed25519", "-out", key}));
    const QString script = QStringLiteral(QOR_MAKE_UPDATE);
    struct Case {
        const char *version; // nullptr: none given
        bool made;
    };
    const Case cases[] = {{"2.0.0.0", false}, {"1.0.1.0", false}, {"1.0.2.0", true}, {nullptr, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version ? c.version : "default");
        const QString out = build.filePath(QStringLiteral("out-%1").arg(c.version ? c.version : "default"));
        QStringList args = {script, "--build", build.path(), "--key", key, "--out", out};
        if (c.version)
            args << "--version" << c.version;
        EXPECT_EQ(run("bash", args).has_value(), c.made);
        EXPECT_EQ(QFile::exists(out + "/Qor_Update.txt"), c.made);
        if (c.made) {
            EXPECT_EQ(readFile(out + "/qor-update-1.0.2.0.run.manifest").left(17), QByteArray("Version=1.0.2.0\r\n"));
        }
    }
}
