// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/firewall.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace qor {

void registerWithFirewall()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return;
    const QString service = QStringLiteral("org.fedoraproject.FirewallD1");
    if (!bus.interface()->isServiceRegistered(service).value())
        return;
    // Runtime rules in the default zone (empty zone name), no timeout.
    for (const auto &[port, protocol] : {std::pair{"21111", "udp"}, std::pair{"21112", "tcp"}}) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, QStringLiteral("/org/fedoraproject/FirewallD1"),
                                                        QStringLiteral("org.fedoraproject.FirewallD1.zone"),
                                                        QStringLiteral("addPort"));
        m << QString() << QString::fromLatin1(port) << QString::fromLatin1(protocol) << 0;
        bus.asyncCall(m); // the answer (or error) is not waited for
    }
}

} // namespace qor
