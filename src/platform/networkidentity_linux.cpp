#include "platform/networkidentity.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QUuid>

#include <cstring>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor::platform {

namespace {

bool isCandidate(const QNetworkInterface &i)
{
    return !(i.flags() & QNetworkInterface::IsLoopBack) && i.type() != QNetworkInterface::Loopback;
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
    bool allZero = true;
    QString out;
    for (int k = 0; k < n; ++k) {
        allZero &= bytes[k] == 0;
        out += QStringLiteral("%1").arg(bytes[k], 2, 16, QLatin1Char('0')).toUpper();
    }
    return allZero ? QString() : out;
}

} // namespace

QString permanentAddress(const QString &interfaceName)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return QString();
    // ethtool_perm_addr ends in a flexible array: give it room for any address.
    constexpr int kMaxAddr = 32;
    alignas(ethtool_perm_addr) unsigned char buffer[sizeof(ethtool_perm_addr) + kMaxAddr] = {};
    auto *req = reinterpret_cast<ethtool_perm_addr *>(buffer);
    req->cmd = ETHTOOL_GPERMADDR;
    req->size = kMaxAddr;
    ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    const QByteArray name = interfaceName.toLocal8Bit();
    std::strncpy(ifr.ifr_name, name.constData(), IFNAMSIZ - 1);
    ifr.ifr_data = reinterpret_cast<char *>(req);
    QString key;
    if (::ioctl(fd, SIOCETHTOOL, &ifr) == 0 && req->size >= 6)
        key = hexKey(req->data, 6);
    ::close(fd);
    return key;
}

QString guidKey()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper().left(18);
}

NetworkIdentity readNetworkIdentity()
{
    NetworkIdentity id;
    id.hostName = QHostInfo::localHostName().left(100);
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : all) {
        if (isCandidate(i) && (i.flags() & QNetworkInterface::IsUp)) {
            id.localIp = firstIpv4(i);
            if (!id.localIp.isEmpty())
                break;
        }
    }
    for (const QNetworkInterface &i : all) {
        if (!isCandidate(i))
            continue;
        id.macKey = permanentAddress(i.name());
        if (id.macKey.isEmpty()) {
            const QString hw = i.hardwareAddress().remove(QLatin1Char(':')).toUpper();
            if (hw.size() >= 12 && hw != QStringLiteral("000000000000"))
                id.macKey = hw.left(12);
        }
        break; // only the first card counts
    }
    if (id.macKey.isEmpty())
        id.macKey = guidKey();
    return id;
}

bool networkConnected()
{
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        if (isCandidate(i) && (i.flags() & QNetworkInterface::IsUp) && !firstIpv4(i).isEmpty())
            return true;
    return false;
}

} // namespace qor::platform
