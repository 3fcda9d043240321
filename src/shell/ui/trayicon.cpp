// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui/trayicon.h"

#include "common/plaintext.h"
#include "shell/ui/owncard.h"

#include <QPainter>
#include <QSystemTrayIcon>

namespace qor {

TTrayIcon::TTrayIcon(QObject *parent) : QObject(parent), m_base(QStringLiteral(":/icons/tray.png"))
{
    // The timer is set up even without a tray, so the animation calls work either way; each tick
    // flips between the two frames.
    m_animation.setInterval(kFrameMs);
    connect(&m_animation, &QTimer::timeout, this, [this] { showFrame(!m_second); });
    // Without a system tray m_icon stays null and available() is false.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_icon = new QSystemTrayIcon(m_base, this);
    m_icon->setObjectName(QStringLiteral("RTI"));
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Activations are ignored until setHandlersAttached(true).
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
    m_hint = hint;
    if (m_icon)
        m_icon->setToolTip(PlainToolTip(hint));
}

void TTrayIcon::setStatus(int status)
{
    if (!m_icon)
        return;
    // Starting from the plain resource each time keeps overlays from stacking; the overlay goes in
    // the bottom-right corner, and a null overlay leaves the plain icon.
    QPixmap p(QStringLiteral(":/icons/tray.png"));
    const QPixmap overlay = TOwnCardHeader::statusOverlay(status);
    if (!overlay.isNull()) {
        QPainter painter(&p);
        painter.drawPixmap(p.width() - overlay.width(), p.height() - overlay.height(), overlay);
    }
    m_base = QIcon(p);
    // While the second frame is showing, the new base waits for the next tick.
    if (!m_second)
        m_icon->setIcon(m_base);
}

void TTrayIcon::startAnimation(const QPixmap &frame)
{
    m_frame = frame;
    showFrame(false);
    // Without a tray nothing is shown, so nothing needs to tick.
    if (m_icon && !m_frame.isNull())
        m_animation.start();
}

void TTrayIcon::stopAnimation()
{
    m_animation.stop();
    m_frame = QPixmap();
    showFrame(false);
}

void TTrayIcon::showFrame(bool second)
{
    // Without a frame the second frame is never shown, so stopAnimation() always lands on the base
    // icon.
    m_second = second && !m_frame.isNull();
    if (m_icon)
        m_icon->setIcon(m_second ? QIcon(m_frame) : m_base);
}

} // namespace qor
