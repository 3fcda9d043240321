// SPDX-License-Identifier: GPL-3.0-or-later
// The advertising download against a loopback HTTP server, and when start-up begins it.
#include "localhttpserver.h"
#include "testsupport.h"

#include "advert/core/advertservice.h"
#include "common/datafolders.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "update/core/updateservice.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// The three paths the service asks for: the list, the statistics page, and the folder holding the
// pictures.
const QString kList = QStringLiteral("/uploadfiles/AdList/AdList.txt");
const QString kStatistics = QStringLiteral("/Statistics.aspx?type=1");
const QString kPictures = QStringLiteral("/uploadfiles/AdList/");

class AdDownloadTest : public ::testing::Test {
protected:
    // Every test needs the loopback server listening before it configures the service.
    void SetUp() override { ASSERT_TRUE(http.listen()); }

    void configure(const QString &server)
    {
        // Points the service at the given server, stores pictures in the data root's HTML folder,
        // and falls back to this web site as the target.
        ads.configure({server, paths::htmlFolder(), QUrl(QStringLiteral("http://www.example.com/")), QUrl()});
    }
    bool waitForEnd(QSignalSpy &done)
    {
        // Waits up to 15 seconds for downloadFinished to be raised once.
        return test::waitUntil([&] { return done.count() > 0; }, 15000);
    }
    bool listRequested() const { return http.requests().contains(kList); }

    // Declared before the service, so the temporary data root exists when the service is built and
    // is removed only after the service is gone.
    test::TempDataRoot root;
    test::LocalHttpServer http;
    TAdvertService ads;
};

} // namespace

TEST_F(AdDownloadTest, OnlyPlainNamesWithGoodPicturesAreWrittenAndListed)
{
    // The list mixes CRLF and LF endings and ends in an empty line. Only good.png and a.b.gif
    // should survive. Names with path parts (../x, /etc/x, sub\x) are refused, and so are a
    // picture with a megabyte of trailing bytes, an undecodable one, one 5000 pixels wide, and one
    // the server lacks.
    http.setBody(kList, "good.png=1\r\n../x=2\na.b.gif=3\nbig.png=4\nbroken.png=5\nmissing.png=6\n"
                        "/etc/x=7\nsub\\x=8\nhuge.png=9\n\n");
    http.setBody(kStatistics, "counted");
    http.setBody(kPictures + QStringLiteral("good.png"), test::pngBytes(181, 34));
    // A name with two dots; the content decides the format, not the name.
    http.setBody(kPictures + QStringLiteral("a.b.gif"), test::pngBytes(181, 34, Qt::blue));
    http.setBody(kPictures + QStringLiteral("big.png"), test::pngBytes(181, 34) + QByteArray(1024 * 1024, 'x'));
    http.setBody(kPictures + QStringLiteral("broken.png"), "GIF89a, and then nothing a decoder wants");
    http.setBody(kPictures + QStringLiteral("huge.png"), test::pngBytes(5000, 2));
    // Where "../x" would land if it were asked for.
    http.setBody(QStringLiteral("/uploadfiles/x"), test::pngBytes(10, 10));
    configure(http.host());
    QSignalSpy done(&ads, &TAdvertService::downloadFinished);
    ads.startDownload();
    ASSERT_TRUE(waitForEnd(done));

    // The surviving lines keep their order from the server's list.
    EXPECT_EQ(ads.adList().lines(), (QStringList{"good.png=1", "a.b.gif=3"}));
    EXPECT_TRUE(http.requests().contains(kStatistics));
    // No request may be made for a rejected path name.
    for (const QString &path : http.requests())
        EXPECT_FALSE(path.endsWith(QLatin1String("/x")) || path.contains(QLatin1String(".."))) << path.toStdString();
    // Nothing but the list and the two pictures anywhere in the data root: no
    // rejected picture, no half-written file, nothing outside the folder.
    QStringList written;
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(root.path()).relativeFilePath(it.next());
    written.sort();
    EXPECT_EQ(written, (QStringList{"QorData/HTML/AdList.txt", "QorData/HTML/a.b.gif", "QorData/HTML/good.png"}));
    // A blue first pixel shows the file holds the bytes served under that name, decoded as PNG
    // despite its .gif ending.
    EXPECT_EQ(QImage(paths::htmlFolder() + QStringLiteral("a.b.gif")).pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(AdDownloadTest, BrokenListOrUnreachableServerEndsQuietly)
{
    // Without a list, or without a statistics answer, the download still ends. It leaves the list
    // empty and asks for no picture.
    struct Case {
        const char *name;
        bool serveList, serveStatistics;
    } cases[] = {{"no list", false, true}, {"no statistics", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own data root and server, so nothing carries over from the previous
        // case.
        test::TempDataRoot fresh;
        test::LocalHttpServer server;
        ASSERT_TRUE(server.listen());
        if (c.serveList)
            server.setBody(kList, "good.png=1\n");
        if (c.serveStatistics)
            server.setBody(kStatistics, "");
        server.setBody(kPictures + QStringLiteral("good.png"), test::pngBytes(20, 20));
        TAdvertService service;
        service.configure({server.host(), paths::htmlFolder(), QUrl(), QUrl()});
        QSignalSpy done(&service, &TAdvertService::downloadFinished);
        service.startDownload();
        ASSERT_TRUE(waitForEnd(done));
        EXPECT_TRUE(service.adList().isEmpty());
        EXPECT_FALSE(server.requests().contains(kPictures + QStringLiteral("good.png")));
    }
}

TEST_F(AdDownloadTest, ChoiceLeadsToTheBillingPageOfTheNameUpToItsFirstDot)
{
    http.setBody(kList, "a.b.gif=3\n");
    http.setBody(kStatistics, "");
    http.setBody(kPictures + QStringLiteral("a.b.gif"), test::pngBytes(181, 34));
    configure(http.host());
    // Before anything arrived: the built-in advertisement and the web site.
    EXPECT_EQ(ads.choose().picture, QString());
    EXPECT_EQ(ads.choose().target, QUrl(QStringLiteral("http://www.example.com/")));
    QSignalSpy done(&ads, &TAdvertService::downloadFinished);
    ads.startDownload();
    ASSERT_TRUE(waitForEnd(done));
    const TAdvertService::Choice c = ads.choose();
    EXPECT_EQ(c.picture, paths::htmlFolder() + QStringLiteral("a.b.gif"));
    // The billing target keeps the name up to its first dot: "a.b.gif" gives imgname=a.
    EXPECT_EQ(c.target.toString(), http.url(QStringLiteral("/Billing.aspx?imgname=a")));
    // A non-ASCII name is sent UTF-8 percent-encoded, with its space as %20.
    EXPECT_EQ(ads.billingAddress(QStringLiteral("广告 1.png")).toString(QUrl::FullyEncoded),
              http.url(QStringLiteral("/Billing.aspx?imgname=%E5%B9%BF%E5%91%8A%201")));
    // A name without a dot gives an empty imgname.
    EXPECT_EQ(ads.billingAddress(QStringLiteral("nodot")).query(), QStringLiteral("imgname="));
}

TEST_F(AdDownloadTest, ServerSettingMustBeAHostAndPort)
{
    // Refused forms: empty, with a path, user info, query or fragment, and with a non-numeric
    // port; each leaves the server address empty.
    for (const char *bad : {"", "host/path", "user@host", "host?x=1", "host#f", "host:port"}) {
        configure(QString::fromLatin1(bad));
        EXPECT_TRUE(ads.serverAddress().isEmpty()) << bad;
    }
    configure(QStringLiteral("ads.example.com:8080"));
    EXPECT_EQ(ads.serverAddress(), QUrl(QStringLiteral("http://ads.example.com:8080")));
}

// Start-up: the download follows the first update check, unless that check
// started the updater; without an advertising server nothing is asked.
TEST_F(AdDownloadTest, StartsAfterTheFirstUpdateCheckUnlessAnUpdateStarted)
{
    // The update service works on an open database, so one is created and opened in the temporary
    // data root.
    ASSERT_TRUE(PrepareDataFolder());
    ASSERT_TRUE(CreateDatabaseFile(paths::databaseFile(), databasePassword()));
    TDMOperate store;
    ASSERT_TRUE(store.OpenDatabase(paths::databaseFile(), databasePassword()));
    const QString updaterSource = root.file(QStringLiteral("UpdateQor-shipped"));
    ASSERT_TRUE(test::writeFile(updaterSource, "#!/bin/sh\n# QorFileVersion=1.0.0.6\n"));
    http.setBody(kList, "");
    http.setBody(kStatistics, "");
    http.setBody(QStringLiteral("/uploadfiles/QorUpdata/Qor_Update.txt"),
                 "Version=2.0.0.0\r\nUpdateFileName=qor-2.0.0.0.run\r\n");

    struct Case {
        const char *name;
        bool updateServer; // offers a new major version, which starts the updater
        bool adServer;
        bool fetched;
    } cases[] = {{"no update", false, true, true},
                 {"update started", true, true, false},
                 {"no advertising server", false, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TUpdateService::Config uc;
        // An empty update server means the check finds nothing to update.
        uc.server = c.updateServer ? http.host() : QString();
        uc.ownVersion = QStringLiteral("1.0.0.0");
        uc.ownProgram = QStringLiteral("/opt/qor/Qor");
        uc.updateFolder = paths::updateFolder();
        uc.updaterSource = updaterSource;
        TUpdateService update(store, uc);
        TUpdateService::Hooks hooks;
        // The hook reports a successful start without running any program.
        hooks.startProgram = [](const QString &, const QStringList &, const QString &) { return true; };
        update.setHooks(hooks);
        TAdvertService service;
        service.configure({c.adServer ? http.host() : QString(), paths::htmlFolder(), QUrl(), QUrl()});
        QSignalSpy checked(&update, &TUpdateService::checkFinished);
        QSignalSpy done(&service, &TAdvertService::downloadFinished);
        // The server is shared by every case, so only list requests made during this case are
        // counted.
        const qsizetype before = http.requests().count(kList);
        // The service is tied to the update check before the check starts, so it sees the first
        // checkFinished.
        service.startAfterUpdateCheck(update);
        update.startChecking();
        ASSERT_TRUE(test::waitUntil([&] { return checked.count() > 0; }, 15000));
        // UpdateState is 1 exactly when the updater was started.
        EXPECT_EQ(update.UpdateState == 1, c.updateServer);
        // An update ends the program; otherwise the download runs to its end.
        if (!c.updateServer)
            EXPECT_TRUE(waitForEnd(done));
        else
            EXPECT_FALSE(test::waitUntil([&] { return done.count() > 0; }, 300));
        EXPECT_EQ(http.requests().count(kList) > before, c.fetched);
    }
}
