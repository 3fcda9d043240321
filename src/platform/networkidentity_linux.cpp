// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/networkidentity.h"
#include "platform/platformlog.h"

Q_LOGGING_CATEGORY(lcPlatform, "qor.platform", QtWarningMsg)

#include <QHostInfo>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/ethtool.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor::platform {

namespace {

constexpr int kMacBytes = 6;

bool isCandidate(const QNetworkInterface &i)
{
    return !(i.flags() & QNetworkInterface::IsLoopBack) && i.type() != QNetworkInterface::Loopback;
}

// Qt lists interfaces in the kernel's order today; sorting keeps "first" meaning
// the lowest index should that ever change.
QList<QNetworkInterface> interfacesByIndex()
{
    QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    std::stable_sort(all.begin(), all.end(),
                     [](const QNetworkInterface &a, const QNetworkInterface &b) { return a.index() < b.index(); });
    return all;
}

QString firstIpv4(const QNetworkInterface &i)
{
    for (const QNetworkAddressEntry &e : i.addressEntries())
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return e.ip().toString();
    return QString();
}

QString hexKey(const unsigned char *bytes, int n)
{
    if (std::all_of(bytes, bytes + n, [](unsigned char b) { return b == 0; }))
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), n).toHex().toUpper());
}

class InterfaceSocket {
public:
    InterfaceSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~InterfaceSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InterfaceSocket(const InterfaceSocket &) = delete;
    InterfaceSocket &operator=(const InterfaceSocket &) = delete;

    QString permanentAddress(const QString &name) const
    {
        // ethtool_perm_addr ends in a flexible array: give it room for any address.
        constexpr int kMaxAddr = 32;
        alignas(ethtool_perm_addr) unsigned char buffer[sizeof(ethtool_perm_addr) + kMaxAddr] = {};
        auto *req = reinterpret_cast<ethtool_perm_addr *>(buffer);
        req->cmd = ETHTOOL_GPERMADDR;
        req->size = kMaxAddr;
        ifreq ifr = request(name);
        ifr.ifr_data = reinterpret_cast<char *>(req);
        if (m_fd < 0 || ::ioctl(m_fd, SIOCETHTOOL, &ifr) != 0 || req->size < kMacBytes)
            return QString();
        return hexKey(req->data, kMacBytes);
    }

    // Only Ethernet-type addresses: tunnels report their endpoint's IPv4
    // address here, which is neither a card nor unique.
    QString currentEthernetAddress(const QString &name) const
    {
        ifreq ifr = request(name);
        if (m_fd < 0 || ::ioctl(m_fd, SIOCGIFHWADDR, &ifr) != 0 || ifr.ifr_hwaddr.sa_family != ARPHRD_ETHER)
            return QString();
        return hexKey(reinterpret_cast<const unsigned char *>(ifr.ifr_hwaddr.sa_data), kMacBytes);
    }

private:
    static ifreq request(const QString &name)
    {
        ifreq ifr;
        std::memset(&ifr, 0, sizeof ifr);
        const QByteArray local = name.toLocal8Bit();
        std::strncpy(ifr.ifr_name, local.constData(), IFNAMSIZ - 1);
        return ifr;
    }

    int m_fd;
};

} // namespace

QString permanentAddress(const QString &interfaceName)
{
    return InterfaceSocket().permanentAddress(interfaceName);
}

QString guidKey()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper().left(18);
}

NetworkIdentity readNetworkIdentity()
{
    NetworkIdentity id;
    id.hostName = QHostInfo::localHostName().left(100);
    id.localIp = localIPv4();
    const auto all = interfacesByIndex();
    // A tunnel in front of the card must not cost the user the identity
    // everyone knows them by, so interfaces without an address are skipped.
    const InterfaceSocket probe;
    for (const QNetworkInterface &i : all) {
        if (!isCandidate(i))
            continue;
        id.macKey = probe.permanentAddress(i.name());
        if (id.macKey.isEmpty())
            id.macKey = probe.currentEthernetAddress(i.name());
        if (!id.macKey.isEmpty())
            break;
    }
    if (id.macKey.isEmpty()) {
        id.macKey = guidKey();
        id.generated = true;
    }
    return id;
}

QString localIPv4()
{
    for (const QNetworkInterface &i : interfacesByIndex()) {
        if (isCandidate(i) && (i.flags() & QNetworkInterface::IsUp)) {
            const QString ip = firstIpv4(i);
            if (!ip.isEmpty())
                return ip;
        }
    }
    return QString();
}

bool networkConnected()
{
    return !localIPv4().isEmpty();
}

AddressWatcher::AddressWatcher(QObject *parent) : QObject(parent)
{
    // The socket belongs to the namespace of the thread that opens it, and
    // keeps it.
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_fd < 0) {
        qCWarning(lcPlatform) << "cannot watch addresses:" << std::strerror(errno);
        return;
    }
    sockaddr_nl local;
    std::memset(&local, 0, sizeof local);
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        qCWarning(lcPlatform) << "cannot watch addresses:" << std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AddressWatcher::readEvents);
}

AddressWatcher::~AddressWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void AddressWatcher::readEvents()
{
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        sockaddr_nl from;
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The kernel dropped events when the buffer overflowed: anything may have changed.
            if (errno == ENOBUFS) {
                noteChange();
                continue;
            }
            return; // EAGAIN: drained
        }
        if (from.nl_pid != 0) // only the kernel speaks for the interfaces
            continue;
        int left = static_cast<int>(n);
        for (auto *h = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            switch (h->nlmsg_type) {
            case RTM_NEWADDR:
            case RTM_DELADDR:
                if (h->nlmsg_len >= NLMSG_LENGTH(sizeof(ifaddrmsg)) &&
                    static_cast<const ifaddrmsg *>(NLMSG_DATA(h))->ifa_family == AF_INET)
                    noteChange();
                break;
            case RTM_NEWLINK: {
                // Links report much besides up and down (wireless events, statistics
                // of some drivers): only a change of state counts.
                if (h->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
                    break;
                const auto *info = static_cast<const ifinfomsg *>(NLMSG_DATA(h));
                const unsigned state = info->ifi_flags & (IFF_UP | IFF_RUNNING);
                const auto known = m_linkFlags.constFind(info->ifi_index);
                if (known == m_linkFlags.cend() || *known != state) {
                    m_linkFlags.insert(info->ifi_index, state);
                    noteChange();
                }
                break;
            }
            case RTM_DELLINK:
                if (h->nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg)))
                    m_linkFlags.remove(static_cast<const ifinfomsg *>(NLMSG_DATA(h))->ifi_index);
                noteChange();
                break;
            default:
                break;
            }
        }
    }
}

// One signal for a burst: a new address comes with link and route chatter,
// and listeners re-read everything anyway.
void AddressWatcher::noteChange()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            emit addressesChanged();
        },
        Qt::QueuedConnection);
}

} // namespace qor::platform
