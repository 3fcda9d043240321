// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace qor::platform {

// The machine's place on the network, as the client identifies itself.
struct NetworkIdentity {
    QString hostName;       // at most 100 characters
    QString localIp;        // dotted IPv4
    QString macKey;         // 12 upper-case hex digits, or 18 characters of a GUID
    bool generated = false; // macKey is a new GUID: no card has an address, so
                            // it differs at every call unless the caller keeps it
};

// The first non-loopback interface that is up and has an IPv4 address gives
// the local IP. The first non-loopback interface, by index, that has a
// hardware address gives the MAC key: its permanent address, else its current
// Ethernet address; interfaces without one (tun, wireguard, ipip) are passed
// over. When none has one the key is a new GUID.
NetworkIdentity readNetworkIdentity();

// Permanent (burnt-in) hardware address of an interface as 12 upper-case hex
// digits; empty when the driver does not tell or it is all zeros.
QString permanentAddress(const QString &interfaceName);

// A key made from a new GUID: its first 18 hex characters.
QString guidKey();

// The first IPv4 address of the first non-loopback interface that is up, in
// index order; empty without a network.
QString localIPv4();

// Whether any non-loopback interface is up with an IPv4 address.
bool networkConnected();

// Tells when the IPv4 addresses of the network namespace of the creating
// thread may have changed: an address added or removed, or a link going up or
// down. Lives on the thread that creates it; a burst of changes gives one
// signal.
class AddressWatcher : public QObject {
    Q_OBJECT
public:
    explicit AddressWatcher(QObject *parent = nullptr);
    ~AddressWatcher() override;

    // False when the kernel refused the notification socket: no signal comes.
    bool isWatching() const { return m_fd >= 0; }

signals:
    void addressesChanged();

private:
    void readEvents();
    void noteChange();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, unsigned> m_linkFlags; // interface index -> IFF_UP | IFF_RUNNING
    bool m_pending = false;
};

} // namespace qor::platform
