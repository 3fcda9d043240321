// SPDX-License-Identifier: GPL-3.0-or-later
#include "advert/ui/advertpanel.h"

#include "advert/core/advertservice.h"
#include "common/plaintext.h"
#include "update/core/updatelistfetch.h"
#include "widgets/pageresources.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QTextDocument>

namespace qor {

TAdvertPanel::TAdvertPanel(const TAdvertService &adverts, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("wbDef"));
    setFixedSize(kWidth, kHeight);
    setScaledContents(true);
    const TAdvertService::Choice choice = adverts.choose();
    QPixmap picture;
    // A picture that fails to load falls back to the built-in one and the web site.
    if (!choice.picture.isEmpty() && picture.load(choice.picture)) {
        m_builtIn = false;
        m_target = choice.target;
    } else {
        picture.load(QStringLiteral(":/icons/ADDefPic.png"));
        m_target = adverts.config().webSite;
    }
    setPixmap(picture);
    setToolTip(PlainToolTip(m_target.toString()));
    // Without a target the cursor stays the default, and clicks open nothing.
    if (!m_target.isEmpty())
        setCursor(Qt::PointingHandCursor);
}

void TAdvertPanel::mouseReleaseEvent(QMouseEvent *e)
{
    // Opens only when the button is released inside the panel, so dragging off cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !m_target.isEmpty())
        QDesktopServices::openUrl(m_target); // errors ignored: the window keeps the focus either way
    QLabel::mouseReleaseEvent(e);
}

TAdvertPage::TAdvertPage(const TAdvertService &adverts, QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("WebBrowser1"));
    setFixedSize(kWidth, kHeight);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Links are not followed inside the widget; the handler below opens them in the browser
    // instead.
    setOpenLinks(false);
    m_page = adverts.config().page;
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        // Relative links are resolved against the page address. Only http and https results are
        // opened; others are ignored.
        const QUrl url = m_page.resolved(link);
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            QDesktopServices::openUrl(url);
    });
    // With no page configured, no request is made and the widget stays hidden.
    if (m_page.isEmpty()) {
        hide();
        return;
    }
    m_fetch = new TUpdateListFetch(this);
    connect(m_fetch, &TUpdateListFetch::finished, this, [this](bool ok, const QByteArray &body) {
        // A failed fetch hides the page, and m_loaded stays false.
        if (!ok) {
            hide();
            return;
        }
        // The body is always read as UTF-8.
        setHtml(QString::fromUtf8(body));
        m_loaded = true;
        emit pageLoaded();
    });
    m_fetch->start(m_page, TUpdateListFetch::kTimeoutMs, kMaxPageBytes);
}

QVariant TAdvertPage::loadResource(int type, const QUrl &name)
{
    if (type == QTextDocument::ImageResource) {
        QImage picture;
        // A qrc: address maps to a resource path; for example, qrc:/icons/x.png becomes
        // ":/icons/x.png".
        if (name.scheme() == QLatin1String("qrc"))
            picture.load(QLatin1Char(':') + name.path());
        else
            picture = DataUrlPicture(name, kMaxInlinePictureBytes, kMaxInlinePictureSide);
        if (!picture.isNull())
            return picture;
    }
    // Every other resource, including images that did not load, goes to RefusedResource.
    return RefusedResource(type);
}

} // namespace qor
