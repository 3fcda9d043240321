// SPDX-License-Identifier: GPL-3.0-or-later
#include "privatedisplay.h"

#include "testsupport.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace qor::test {

// Starts a private Xvfb on the first display from 140 to 199 that has no lock file and whose
// socket appears within 5 s, and points DISPLAY at it. The destructor restores DISPLAY and stops
// the server. Without Xvfb, or when a server fails to start, no display is set and up() is false.
PrivateDisplay::PrivateDisplay()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    for (int n = 140; n < 200 && m_display.isEmpty(); ++n) {
        // A lock file means another server holds that number.
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        auto server = std::make_unique<QProcess>();
        server->start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server->waitForStarted())
            return;
        // The socket file marks the server as ready; otherwise the server is killed and the next
        // number is tried.
        if (waitUntil([n] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 5000)) {
            m_display = QStringLiteral(":%1").arg(n);
            m_server = std::move(server);
        } else {
            server->kill();
            server->waitForFinished();
        }
    }
    if (!m_display.isEmpty()) {
        // The old DISPLAY is saved only when a display was made, matching the destructor, which
        // restores only when m_server is set.
        m_previous = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_display.toLocal8Bit());
    }
}

PrivateDisplay::~PrivateDisplay()
{
    if (!m_server)
        return;
    qputenv("DISPLAY", m_previous);
    m_server->terminate();
    m_server->waitForFinished(3000);
}

bool PrivateDisplay::up() const
{
    return m_server && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool PrivateDisplay::press(const QString &keys) const
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

} // namespace qor::test
