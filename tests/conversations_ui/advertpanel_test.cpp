// SPDX-License-Identifier: GPL-3.0-or-later
// The advertising panel and page of the chat window, fed by a loopback HTTP server.
#include "localhttpserver.h"
#include "talkfixture.h"

#include "advert/ui/advertpanel.h"
#include "common/datafolders.h"
#include "conversations/ui/talkwindow.h"

#include <QDesktopServices>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

using namespace qor;
using namespace qor::test;

namespace {

// Used only as a value: it is configured as the web site, then compared with the address a click
// opens.
const QUrl kWebSite(QStringLiteral("http://www.example.com/"));

class AdvertPanelTest : public TalkFixture {
protected:
    void SetUp() override
    {
        TalkFixture::SetUp();
        ASSERT_TRUE(http.listen());
        addPeer(kB, QStringLiteral("乙"), QStringLiteral("10.0.0.2"));
        // Routes every http address that QDesktopServices opens to opened's "open" slot, so clicks
        // are recorded instead of launching a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "open");
    }
    void TearDown() override
    {
        // Removed before the base teardown so the handler never points at the recorder after the
        // fixture is gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        TalkFixture::TearDown();
    }
    void configure(const QString &server, const QUrl &webSite, const QUrl &page = QUrl())
    {
        client->adverts().configure({server, paths::htmlFolder(), webSite, page});
    }
    // The panel's picture, as shown, and where a click on it leads.
    QUrl clickPanel(TfrmTalk *w)
    {
        // Cleared first so that value(0) is this click's address; when nothing was opened,
        // value(0) gives an empty QUrl.
        opened.urls.clear();
        QTest::mouseClick(child<TAdvertPanel>(w, "wbDef"), Qt::LeftButton);
        return opened.urls.value(0);
    }
    static QImage shown(TfrmTalk *w) { return child<TAdvertPanel>(w, "wbDef")->pixmap().toImage(); }
    // A picture resource of the page, in whatever form the document keeps it.
    static QImage pictureOf(const TAdvertPage *page, const QString &src)
    {
        // The document may keep a resource as a pixmap, as encoded bytes or as an image; each form
        // is turned into a QImage for size checks.
        const QVariant v = page->document()->resource(QTextDocument::ImageResource, QUrl(src));
        if (v.userType() == QMetaType::QPixmap)
            return v.value<QPixmap>().toImage();
        if (v.userType() == QMetaType::QByteArray)
            return QImage::fromData(v.toByteArray());
        return v.value<QImage>();
    }

    LocalHttpServer http;
    UrlRecorder opened;
};

} // namespace

TEST_F(AdvertPanelTest, WithoutAdvertisementsTheBuiltInPictureLeadsToTheWebSite)
{
    // The built-in picture must be 181x34, the same as the panel, so it is compared pixel for
    // pixel without scaling.
    const QImage builtIn(QStringLiteral(":/icons/ADDefPic.png"));
    ASSERT_EQ(builtIn.size(), QSize(181, 34));
    // Run once with a site and once with an empty address: the click must open exactly what was
    // configured, including nothing.
    for (const QUrl &site : {kWebSite, QUrl()}) {
        SCOPED_TRACE(site.toString().toStdString());
        configure(QString(), site);
        TfrmTalk *w = openWindow(kB);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(child<TAdvertPanel>(w, "wbDef")->size(), QSize(181, 34));
        // Both sides are converted to ARGB32, since the round trip through a pixmap can change the
        // image format.
        EXPECT_EQ(shown(w).convertToFormat(QImage::Format_ARGB32), builtIn.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(clickPanel(w), site);
        EXPECT_FALSE(child<TAdvertPage>(w, "WebBrowser1")->isVisible()); // no page set
        delete w;
    }
}

TEST_F(AdvertPanelTest, DownloadedPictureLeadsToItsBillingPage)
{
    // The list names two entries, and only a.b.gif is served. The expected billing address uses
    // "a", the part of that name before its first dot.
    http.setBody(QStringLiteral("/uploadfiles/AdList/AdList.txt"), "../x=1\na.b.gif=2\n");
    // Gives the statistics request an empty answer so it does not fail against the server.
    http.setBody(QStringLiteral("/Statistics.aspx?type=1"), "");
    http.setBody(QStringLiteral("/uploadfiles/AdList/a.b.gif"), pngBytes(181, 34, Qt::blue));
    configure(http.host(), kWebSite);
    QSignalSpy done(&client->adverts(), &TAdvertService::downloadFinished);
    client->adverts().startDownload();
    // Allows up to 15 seconds for the list and picture downloads to finish.
    ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }, 15000));
    TfrmTalk *w = openWindow(kB);
    ASSERT_NE(w, nullptr);
    // (90, 17) is the centre of the 181x34 panel, so blue there shows the downloaded picture
    // replaced the built-in one.
    EXPECT_EQ(shown(w).pixelColor(90, 17), QColor(Qt::blue));
    EXPECT_EQ(clickPanel(w).toString(), http.url(QStringLiteral("/Billing.aspx?imgname=a")));
}

TEST_F(AdvertPanelTest, OnlinePageIsShownWhenSetAndReachable)
{
    http.setBody(QStringLiteral("/ad.html"), "<html><body><a href=\"/go\">今日特价</a></body></html>");
    struct Case {
        const char *name;
        QString path;
        bool shown;
    } cases[] = {{"page", QStringLiteral("/ad.html"), true}, {"missing page", QStringLiteral("/none.html"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the page address is set, with no server and no web site, so the page alone decides
        // what shows.
        configure(QString(), QUrl(), QUrl(http.url(c.path)));
        TfrmTalk *w = openWindow(kB);
        ASSERT_NE(w, nullptr);
        auto *page = child<TAdvertPage>(w, "WebBrowser1");
        EXPECT_EQ(page->size(), QSize(180, 150));
        // Waits until the server has seen the request, so the load check below starts after the
        // fetch was attempted.
        ASSERT_TRUE(waitUntil([&] { return http.requests().contains(c.path); }));
        // The missing page is expected never to load, so its wait is cut to 300 ms; waitUntil
        // returns false on timeout.
        EXPECT_EQ(waitUntil([&] { return page->loaded(); }, c.shown ? 5000 : 300), c.shown);
        EXPECT_EQ(page->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("今日特价")));
        }
        delete w;
    }
}

TEST_F(AdvertPanelTest, OnlinePageShowsOnlyBuiltInAndSmallInlinePictures)
{
    // Whatever a fetched page names is not read from disk nor fetched: only
    // the program's pictures and small inline ones show; the rest is blank.
    const QString sentinel = root->file(QStringLiteral("sentinel.png"));
    // The same magenta picture is on disk and on the server, so reading either one would show up
    // as an 8x8 image.
    ASSERT_TRUE(writeFile(sentinel, pngBytes(8, 8, Qt::magenta)));
    http.setBody(QStringLiteral("/pic.png"), pngBytes(8, 8, Qt::magenta));
    const auto inlined = [](const QByteArray &png) {
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    };
    // Each refused source is expected to end up as a 1x1 image.
    const QSize refused(1, 1);
    const struct Case {
        const char *what;
        QString src;
        QSize size;
    } cases[] = {
        {"built in", QStringLiteral("qrc:/icons/ADDefPic.png"), {181, 34}},
        {"inline", inlined(pngBytes(4, 4, Qt::green)), {4, 4}},
        {"absolute path", sentinel, refused},
        {"file address", QUrl::fromLocalFile(sentinel).toString(), refused},
        {"web address", http.url(QStringLiteral("/pic.png")), refused},
        {"inline but huge", inlined(pngBytes(3000, 1, Qt::green)), refused},
        {"inline but no picture", QStringLiteral("data:image/png;base64,AAAA"), refused},
    };
    QString html = QStringLiteral("<html><body>");
    for (const Case &c : cases)
        html += QStringLiteral("<img src=\"") + c.src.toHtmlEscaped() + QStringLiteral("\">");
    http.setBody(QStringLiteral("/ad.html"), (html + QStringLiteral("</body></html>")).toUtf8());
    configure(QString(), QUrl(), QUrl(http.url(QStringLiteral("/ad.html"))));
    TfrmTalk *w = openWindow(kB);
    ASSERT_NE(w, nullptr);
    auto *page = child<TAdvertPage>(w, "WebBrowser1");
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
    // The pictures are resolved only when the page is laid out, so grabbing it fills the
    // document's resources before they are checked.
    page->grab(); // lays the page out, loading its pictures as showing it does
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pictureOf(page, c.src).size(), c.size);
    }
    // The server must never have been asked for the web picture, which shows the page did not
    // fetch it.
    EXPECT_FALSE(http.requests().contains(QStringLiteral("/pic.png")));
    delete w;
}
