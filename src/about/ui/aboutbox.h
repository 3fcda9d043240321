// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;

namespace qor {

// The product's web pages: section "Config" of Qor.INI, "WebSite" and
// "HelpPage". Each office names its own; unset, no link is offered.
QUrl productWebSite();
QUrl onlineHelpPage();

// "关于我们": icon, product name, version and the product's web address.
// Lives on the GUI thread.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    static QString versionText(); // "V" + the program version

protected:
    // Closing in any way brings the next window forward.
    void done(int result) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *lblVersion = nullptr;
    QLabel *lblWebSite = nullptr;
    QUrl m_site;
};

} // namespace qor
