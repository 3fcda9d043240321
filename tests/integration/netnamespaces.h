// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace qor::test {

// Hosts in network namespaces made by scripts/netns.sh (10.77.0.I, I from 1),
// torn down when this object goes.
class NetNamespaces {
public:
    explicit NetNamespaces(int hosts);
    ~NetNamespaces();
    NetNamespaces(const NetNamespaces &) = delete;
    NetNamespaces &operator=(const NetNamespaces &) = delete;

    // Empty when the namespaces exist; otherwise why they could not be made.
    QString unavailable() const { return m_unavailable; }
    QString name(int host) const { return m_prefix + QLatin1Char('-') + QString::number(host); }
    static QString address(int host) { return QStringLiteral("10.77.0.%1").arg(host); }

    // Runs a command inside host `host`; true on exit code 0.
    bool run(int host, const QStringList &command, const QByteArray &input = {}) const;
    // Runs fn with the calling thread inside host `host`'s namespace. Sockets
    // and threads created meanwhile stay in that namespace.
    bool within(int host, const std::function<void()> &fn) const;
    // The same for any namespace named in /var/run/netns.
    static bool withinNamed(const QString &name, const std::function<void()> &fn);

private:
    QString m_prefix;
    QString m_unavailable;
};

} // namespace qor::test
