#include "shell/ui/trayicon.h"

#include "shell/ui/owncard.h"

#include <QPainter>
#include <QSystemTrayIcon>

namespace qor {

TTrayIcon::TTrayIcon(QObject *parent) : QObject(parent)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_icon = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/tray.png")), this);
    m_icon->setObjectName(QStringLiteral("RTI"));
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (!m_attached)
            return;
        if (r == QSystemTrayIcon::DoubleClick)
            emit doubleClicked();
        else if (r == QSystemTrayIcon::Context)
            emit rightClicked();
    });
    m_icon->show();
}

void TTrayIcon::setHint(const QString &hint)
{
    if (m_icon)
        m_icon->setToolTip(hint);
}

void TTrayIcon::setStatus(int status)
{
    if (!m_icon)
        return;
    QPixmap p(QStringLiteral(":/icons/tray.png"));
    const QPixmap overlay = TOwnCardHeader::statusOverlay(status);
    if (!overlay.isNull()) {
        QPainter painter(&p);
        painter.drawPixmap(p.width() - overlay.width(), p.height() - overlay.height(), overlay);
    }
    m_icon->setIcon(QIcon(p));
}

} // namespace qor
