// The advertising panel and page of the chat window, fed by a loopback HTTP server.
#include "localhttpserver.h"
#include "talkfixture.h"

#include "advert/ui/advertpanel.h"
#include "common/datafolders.h"
#include "conversations/ui/talkwindow.h"

#include <QDesktopServices>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace qor;
using namespace qor::test;

namespace {

const QUrl kWebSite(QStringLiteral("http://www.example.com/"));

class AdvertPanelTest : public TalkFixture {
protected:
    void SetUp() override
    {
        TalkFixture::SetUp();
        ASSERT_TRUE(http.listen());
        addPeer(kB, QStringLiteral("乙"), QStringLiteral("10.0.0.2"));
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "open");
    }
    void TearDown() override
    {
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
        opened.urls.clear();
        QTest::mouseClick(child<TAdvertPanel>(w, "wbDef"), Qt::LeftButton);
        return opened.urls.value(0);
    }
    static QImage shown(TfrmTalk *w) { return child<TAdvertPanel>(w, "wbDef")->pixmap().toImage(); }

    LocalHttpServer http;
    UrlRecorder opened;
};

} // namespace

TEST_F(AdvertPanelTest, WithoutAdvertisementsTheBuiltInPictureLeadsToTheWebSite)
{
    const QImage builtIn(QStringLiteral(":/icons/ADDefPic.png"));
    ASSERT_EQ(builtIn.size(), QSize(181, 34));
    for (const QUrl &site : {kWebSite, QUrl()}) {
        SCOPED_TRACE(site.toString().toStdString());
        configure(QString(), site);
        TfrmTalk *w = openWindow(kB);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(child<TAdvertPanel>(w, "wbDef")->size(), QSize(181, 34));
        EXPECT_EQ(shown(w).convertToFormat(QImage::Format_ARGB32), builtIn.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(clickPanel(w), site);
        EXPECT_FALSE(child<TAdvertPage>(w, "WebBrowser1")->isVisible()); // no page set
        delete w;
    }
}

TEST_F(AdvertPanelTest, DownloadedPictureLeadsToItsBillingPage)
{
    http.setBody(QStringLiteral("/uploadfiles/AdList/AdList.txt"), "../x=1\na.b.gif=2\n");
    http.setBody(QStringLiteral("/Statistics.aspx?type=1"), "");
    http.setBody(QStringLiteral("/uploadfiles/AdList/a.b.gif"), pngBytes(181, 34, Qt::blue));
    configure(http.host(), kWebSite);
    QSignalSpy done(&client->adverts(), &TAdvertService::downloadFinished);
    client->adverts().startDownload();
    ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }, 15000));
    TfrmTalk *w = openWindow(kB);
    ASSERT_NE(w, nullptr);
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
        configure(QString(), QUrl(), QUrl(http.url(c.path)));
        TfrmTalk *w = openWindow(kB);
        ASSERT_NE(w, nullptr);
        auto *page = child<TAdvertPage>(w, "WebBrowser1");
        EXPECT_EQ(page->size(), QSize(180, 150));
        ASSERT_TRUE(waitUntil([&] { return http.requests().contains(c.path); }));
        EXPECT_EQ(waitUntil([&] { return page->loaded(); }, c.shown ? 5000 : 300), c.shown);
        EXPECT_EQ(page->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("今日特价")));
        }
        delete w;
    }
}
