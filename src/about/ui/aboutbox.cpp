// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/ui/aboutbox.h"

#include "advert/core/adsettings.h"
#include "common/datafolders.h"
#include "common/plaintext.h"
#include "widgets/builders.h"
#include "widgets/theme.h"
#include "widgets/windowfocus.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

// Reads the INI file on each call; an address that is not http or https comes back empty.
QUrl productWebSite()
{
    return ConfiguredWebPage(paths::iniFile(), "WebSite");
}

QUrl onlineHelpPage()
{
    return ConfiguredWebPage(paths::iniFile(), "HelpPage");
}

// Builds the widgets only. The version, the web address and the colours are filled in by showEvent
// each time the box is shown.
TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent, dialogFlags(DialogFrame::OwnTaskButton))
{
    setObjectName(QStringLiteral("AboutBox"));
    trackWindowOrder();
    setWindowTitle(QStringLiteral("关于我们"));
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAttribute(Qt::WA_StyledBackground);
    QLabel *icon = plainLabel(panel, "ProgramIcon");
    icon->setPixmap(
        QPixmap(QStringLiteral(":/icons/qor.png")).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QLabel *product = plainLabel(panel, "ProductName", QStringLiteral("Qor 局域网即时通讯"));
    QFont bold = product->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    product->setFont(bold);
    // This placeholder is replaced by versionText() in showEvent.
    lblVersion = plainLabel(panel, "Version", QStringLiteral("V 2.0"));
    QLabel *line1 =
        plainLabel(panel, "Comments", QStringLiteral("无需服务器的办公室即时通讯：聊天、群组、文件传送与共享。"));
    QLabel *line2 = plainLabel(panel, "Copyright", QStringLiteral("消息记录只保存在本机的加密数据库中。"));
    line1->setWordWrap(true);
    line2->setWordWrap(true);
    lblWebSite = plainLabel(panel, "lblWebSite");
    lblWebSite->setCursor(Qt::PointingHandCursor);
    lblWebSite->setStyleSheet(QStringLiteral("color: blue;"));
    // The dialog filters the label's events to underline it on hover and to open the address on
    // click.
    lblWebSite->installEventFilter(this);
    QPushButton *ok = pushButton(this, "OKButton", QStringLiteral("确定"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    for (QLabel *l : {product, lblVersion, line1, line2, lblWebSite})
        text->addWidget(l);
    auto *inner = new QHBoxLayout(panel);
    inner->addWidget(icon, 0, Qt::AlignTop);
    inner->addLayout(text, 1);
    auto *root = new QVBoxLayout(this);
    root->addWidget(panel);
    root->addWidget(ok, 0, Qt::AlignRight);
    // Only the width is fixed; the height follows the wrapped text.
    setFixedWidth(360);
}

QString TAboutBox::versionText()
{
    // QOR_VERSION must expand to a string literal for QStringLiteral. Unlike the placeholder,
    // there is no space after "V".
    return QStringLiteral("V") + QStringLiteral(QOR_VERSION);
}

void TAboutBox::done(int result)
{
    QDialog::done(result);
    // Runs after the dialog has closed, whether by accept or reject, so the next window is
    // activated only once the box is gone.
    ActivateNextWindow(this);
}

void TAboutBox::showEvent(QShowEvent *e)
{
    setStyleSheet(QStringLiteral("#AboutBox { background: %1; } #Panel1 { background: %2; }")
                      .arg(theme::kFrame.name(), theme::kContent.name()));
    lblVersion->setText(versionText());
    // Re-read on every show, so the label text and the click target always agree.
    m_site = productWebSite();
    lblWebSite->setText(m_site.toString());
    lblWebSite->setToolTip(PlainToolTip(m_site.toString()));
    // With no usable address configured, the link line is hidden.
    lblWebSite->setVisible(!m_site.isEmpty());
    QDialog::showEvent(e);
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblWebSite) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            QFont f = lblWebSite->font();
            f.setUnderline(event->type() == QEvent::Enter);
            lblWebSite->setFont(f);
        } else if (event->type() == QEvent::MouseButtonRelease && !m_site.isEmpty()) {
            QDesktopServices::openUrl(m_site);
            return true;
        }
    }
    // Events of other objects, and label events not handled above, go on to QDialog.
    return QDialog::eventFilter(watched, event);
}

} // namespace qor
