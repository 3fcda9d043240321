// SPDX-License-Identifier: GPL-3.0-or-later
#include "rendezvous/core/rendezvous.h"

#include "common/clock.h"
#include "common/datafolders.h"
#include "common/messagetypes.h"
#include "peers/core/identity.h"
#include "peers/core/peerrecords.h"
#include "peers/core/peersender.h"
#include "peers/core/roster.h"
#include "rendezvous/core/formcodec.h"
#include "rendezvous/core/rendezvoustexts.h"
#include "transport/core/udpevents.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QSettings>
#include <QUdpSocket>

Q_LOGGING_CATEGORY(lcRendezvous, "qor.rendezvous", QtWarningMsg)

namespace qor {

using namespace rendezvous;

namespace {
// Datagrams read in one turn of the event loop; the rest wait for the next.
constexpr int kReadsPerTurn = 256;
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024; // the system's ceiling may be lower

bool isIPv4(const QString &ip)
{
    bool ok = false;
    QHostAddress(ip).toIPv4Address(&ok);
    return ok && !QHostAddress(ip).isNull();
}

// A public address holes and chats may go to: one host, never a broadcast or group.
bool isUnicastIPv4(const QString &ip)
{
    const QHostAddress a(ip);
    return isIPv4(ip) && !a.isBroadcast() && !a.isMulticast() && a != QHostAddress(QHostAddress::AnyIPv4);
}
} // namespace

TRendezvous::Config TRendezvous::ReadConfig()
{
    QSettings ini(paths::iniFile(), QSettings::IniFormat);
    Config c;
    c.serverIp = ini.value(QStringLiteral("Config/ServerIP")).toString().trimmed();
    bool ok = false;
    const uint port = ini.value(QStringLiteral("Config/ServerPort"), kDefaultServerPort).toUInt(&ok);
    c.serverPort = ok && port > 0 && port <= 65535 ? quint16(port) : kDefaultServerPort;
    return c;
}

TRendezvous::TRendezvous(TRoster &roster, TPeerSender &sender, const TIdentity &identity, QObject *parent)
    : QObject(parent), m_roster(roster), m_sender(sender), m_id(identity)
{
    connect(&m_heartbeat, &QTimer::timeout, this, &TRendezvous::SendHeartbeat);
    connect(&m_pendingTimer, &QTimer::timeout, this, &TRendezvous::openNextPending);
    connect(&m_lanAnnounce, &QTimer::timeout, this, &TRendezvous::announceOnLan);
    setTimings(m_timings);
}

TRendezvous::~TRendezvous()
{
    closeSocket();
}

void TRendezvous::setBinding(const QHostAddress &address, quint16 port)
{
    m_bindAddress = address;
    m_port = port;
}

void TRendezvous::setTimings(const Timings &t)
{
    m_timings = t;
    m_heartbeat.setInterval(t.heartbeatMs);
    m_pendingTimer.setInterval(t.pendingOpenMs);
    m_lanAnnounce.setInterval(t.lanAnnounceMs);
}

quint16 TRendezvous::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

bool TRendezvous::StartRendezvous()
{
    // A running start's socket goes first; its users stay in the roster.
    closeSocket();
    m_remote.clear();
    m_lanQueue.clear();
    m_pendingOpen.clear();
    m_publicIp.clear();
    m_publicPort = 0;
    m_cookie.clear();
    m_lastFromServerMs = -1;
    m_config = m_override ? *m_override : ReadConfig();
    if (m_config.serverIp.isEmpty())
        return false;
    if (!isIPv4(m_config.serverIp)) {
        qCWarning(lcRendezvous) << "ServerIP is not an IPv4 address:" << m_config.serverIp;
        return false;
    }
    m_server = QHostAddress(m_config.serverIp);
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(m_bindAddress, m_port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        qCWarning(lcRendezvous) << "cannot listen on" << m_bindAddress.toString() << m_port << socket->errorString();
        return false;
    }
    // A login is answered with every colleague's record at once.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferBytes);
    m_socket = std::move(socket);
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &TRendezvous::readPending);
    m_heartbeat.start();
    m_pendingTimer.start();
    sendLogin();
    return true;
}

void TRendezvous::StopRendezvous()
{
    if (!m_socket)
        return;
    sendToServer(LogoutText(m_id.macKey));
    // From the socket the holes were punched with, so the notices pass the peers' routers.
    const QByteArray notice = LogoutText(m_id.macKey);
    for (auto it = m_remote.cbegin(); it != m_remote.cend(); ++it)
        if (!isLanColleague(it.key()))
            sendTo(notice, it->publicIp, it->publicPort);
    closeSocket();
    m_remote.clear();
    m_lanQueue.clear();
    m_pendingOpen.clear();
}

void TRendezvous::closeSocket()
{
    m_heartbeat.stop();
    m_pendingTimer.stop();
    m_lanAnnounce.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->close();
        m_socket.reset();
    }
}

void TRendezvous::sendLogin()
{
    if (!m_roster.hasOwnCard())
        return;
    const TUserCard &own = m_roster.syncOwnIdentity();
    m_ownRecord = OwnRecordText(own);
    sendToServer(LoginText(own, m_cookie));
}

void TRendezvous::SendHeartbeat()
{
    if (!m_socket)
        return;
    sendToServer(HeartbeatText(m_id.macKey));
    if (m_lastFromServerMs >= 0 && clock().steadyMs() - m_lastFromServerMs > m_timings.serverTimeoutMs)
        dropRemoteUsers();
}

void TRendezvous::dropRemoteUsers()
{
    qCInfo(lcRendezvous) << "server" << m_config.serverIp << "fell silent; dropping" << m_remote.size() << "users";
    m_lastFromServerMs = -1;
    m_publicIp.clear();
    m_publicPort = 0;
    const QStringList keys = m_remote.keys();
    m_remote.clear();
    m_lanQueue.clear();
    m_pendingOpen.clear();
    for (const QString &mac : keys) {
        m_roster.MarkOffline(mac);
        emit remoteUserLeft(mac);
    }
    emit serverLost();
}

bool TRendezvous::routesThroughServer(const TUserCard &peer) const
{
    // The address is the one this client holds, not what the card says: a card
    // can be relayed by anyone on the LAN. While the own public address is
    // unknown no peer counts as on the own network.
    const auto r = m_remote.constFind(peer.UserMac);
    return m_socket && r != m_remote.cend() && !isLanColleague(peer.UserMac) && !SameNetwork(m_publicIp, r->publicIp);
}

bool TRendezvous::SendChatThroughServer(const TUserCard &peer, const QString &content)
{
    const auto r = m_remote.constFind(peer.UserMac);
    if (!m_socket || r == m_remote.cend() || isLanColleague(peer.UserMac))
        return false;
    const QByteArray text = MsgText(content, m_roster.hasOwnCard() ? m_roster.ownCard().UserName : m_id.hostName,
                                    m_id.macKey, m_id.localIp, peer.UserName);
    if (text.size() > kMaxDatagramBytes)
        return false;
    sendTo(text, r->publicIp, r->publicPort);
    return true;
}

qint64 TRendezvous::heldBytes() const
{
    qint64 n = 0;
    for (auto it = m_remote.cbegin(); it != m_remote.cend(); ++it)
        n += qint64(sizeof(Remote) + sizeof(QString)) + (it.key().size() + it->publicIp.size()) * qint64(sizeof(QChar));
    for (const QString &mac : m_lanQueue)
        n += qint64(sizeof(quint64) + sizeof(QString)) + mac.size() * qint64(sizeof(QChar));
    for (const QString &mac : m_pendingOpen)
        n += qint64(sizeof(QString)) + mac.size() * qint64(sizeof(QChar));
    return n;
}

void TRendezvous::sendTo(const QByteArray &text, const QString &ip, quint16 port)
{
    if (m_socket && port != 0)
        m_socket->writeDatagram(text, QHostAddress(ip), port); // errors ignored: datagrams may be lost anyway
}

void TRendezvous::sendToServer(const QByteArray &text)
{
    if (m_socket)
        m_socket->writeDatagram(text, m_server, m_config.serverPort);
}

void TRendezvous::readPending()
{
    // Read before asking whether anything waits: Qt re-arms a socket's read notification only
    // on a read, so a readyRead answered without one leaves the socket deaf for good. What is
    // left after this turn raises readyRead again.
    for (int n = 0; m_socket && n < kReadsPerTurn; ++n) {
        // One byte more than the limit tells a long datagram from one that just fits.
        const QNetworkDatagram d = m_socket->receiveDatagram(kMaxDatagramBytes + 1);
        if (!d.isValid()) {
            // Nothing left, or a reported error (an earlier send reached a closed
            // port), which is not a datagram; the socket goes on.
            if (!m_socket->hasPendingDatagrams())
                return;
            continue;
        }
        if (d.data().size() > kMaxDatagramBytes) {
            ++m_dropped;
            continue;
        }
        handleDatagram(d.data(), d.senderAddress(), quint16(d.senderPort()));
    }
}

void TRendezvous::handleDatagram(const QByteArray &data, const QHostAddress &sourceAddress, quint16 sourcePort)
{
    bool v4 = false;
    const quint32 ip4 = sourceAddress.toIPv4Address(&v4);
    const std::optional<TFormMessage> m = v4 ? TFormMessage::parse(data) : std::nullopt;
    if (!m) {
        ++m_dropped;
        return;
    }
    const QString source = QHostAddress(ip4).toString();
    const bool fromServer = ip4 == m_server.toIPv4Address() && sourcePort == m_config.serverPort;
    if (fromServer)
        m_lastFromServerMs = clock().steadyMs();
    const QByteArray action = m->action();
    if (action == "login") {
        if (fromServer)
            onServerLogin(*m);
        else
            onPeerLogin(*m, source, sourcePort);
    } else if (action == "logout") {
        onLogout(*m, fromServer, source);
    } else if (action == "msg" && !fromServer) {
        onMsg(*m, source, sourcePort);
    } else if (action == "hole" && !fromServer) {
        onHole(*m, source, sourcePort);
    } else if (action == "cookie" && fromServer) {
        // The server lists users only to a login that proves it receives where it sends from.
        const QByteArray cookie = m->bytes("cookie");
        if (!IsUsableCookie(cookie)) {
            ++m_dropped;
            return;
        }
        m_cookie = cookie;
        sendLogin();
    } else if (action == "relogin" && fromServer) {
        // The server no longer knows this client (it restarted, or dropped us).
        sendLogin();
    } else if (action != "alive" || !fromServer) {
        ++m_dropped;
    }
}

void TRendezvous::onServerLogin(const TFormMessage &m)
{
    std::optional<TUserCard> card = CardFromRecord(m);
    if (!card || !isUnicastIPv4(card->UserP2PIP) || card->UserP2PPort <= 0 || card->UserP2PPort > 65535) {
        ++m_dropped;
        return;
    }
    const QString mac = card->UserMac;
    if (mac == m_id.macKey) {
        m_publicIp = card->UserP2PIP;
        m_publicPort = card->UserP2PPort;
        emit publicAddressKnown(m_publicIp, m_publicPort);
        return;
    }
    if (isLanColleague(mac)) {
        // Reached on the LAN: the server may add colleagues, never redirect one.
        forgetRemote(mac);
        ++m_dropped;
        return;
    }
    if (!m_remote.contains(mac) && m_remote.size() >= m_roster.userCap()) {
        ++m_dropped;
        return;
    }

    // Into the roster: a new user with the whole record, a known one with
    // what may have changed while the rest of his card stays.
    TUserCard entry;
    if (const TUserObject *u = m_roster.user(mac)) {
        entry = u->card;
        entry.UserName = card->UserName;
        entry.UserHead = card->UserHead;
        entry.UserGroup = card->UserGroup;
        entry.UserSign = card->UserSign;
        entry.UserHomePhone = card->UserHomePhone;
        entry.UserOfficePhoto = card->UserOfficePhoto;
        entry.UserP2PIP = card->UserP2PIP;
        entry.UserP2PPort = card->UserP2PPort;
    } else {
        entry = *card;
        entry.UserBirthday = TDateTime::now();
    }
    entry.status = TRoster::kStatusOnline;
    // No picture is fetched from the server's address.
    m_roster.ApplyUserCard(entry, QString());
    if (!m_roster.user(mac)) { // the roster is full
        forgetRemote(mac);
        return;
    }
    Remote &r = m_remote[mac];
    r.publicIp = card->UserP2PIP;
    r.publicPort = quint16(card->UserP2PPort);
    queueLanAnnouncement(mac, r);
    emit remoteUserAnnounced(mac, card->UserP2PIP, card->UserP2PPort);

    const quint16 port = quint16(card->UserP2PPort);
    sendTo(HoleText(m_ownRecord), card->UserP2PIP, port);
    sendTo(PeerLoginText(m_ownRecord, m_publicIp, m_publicPort), card->UserP2PIP, port);
}

TRendezvous::Remote *TRendezvous::trustedRemote(const QString &mac, const QString &source)
{
    if (isLanColleague(mac))
        forgetRemote(mac); // he came onto the LAN after the server relayed him
    auto it = m_remote.find(mac);
    if (it == m_remote.end() || it->publicIp != source) {
        ++m_dropped;
        return nullptr;
    }
    return &*it;
}

bool TRendezvous::isLanColleague(const QString &mac) const
{
    const TUserObject *u = m_roster.user(mac);
    return u && u->onLan;
}

void TRendezvous::forgetRemote(const QString &mac)
{
    const auto it = m_remote.find(mac);
    if (it == m_remote.end())
        return;
    if (it->lanQueueAt)
        m_lanQueue.remove(it->lanQueueAt);
    m_remote.erase(it);
    m_pendingOpen.removeAll(mac);
}

void TRendezvous::queueLanAnnouncement(const QString &mac, Remote &r)
{
    // A user announced again before his turn keeps his place.
    if (r.lanQueueAt)
        return;
    r.lanQueueAt = m_lanQueueNext++;
    m_lanQueue.insert(r.lanQueueAt, mac);
    if (!m_lanAnnounce.isActive())
        announceOnLan();
}

void TRendezvous::announceOnLan()
{
    // A server answers a login with every user at once; the LAN hears of them
    // a few at a time, each once however often the server names him meanwhile.
    int sent = 0;
    while (sent < kLanAnnouncementsPerTurn && !m_lanQueue.isEmpty()) {
        const QString mac = m_lanQueue.take(m_lanQueue.firstKey());
        const auto r = m_remote.find(mac);
        if (r == m_remote.end())
            continue;
        r->lanQueueAt = 0;
        const TUserObject *u = m_roster.user(mac);
        if (!u || u->onLan)
            continue;
        // The rest of the LAN learns of the user as if he had come online there.
        TUserCard card = u->card;
        card.status = TRoster::kStatusOnline;
        m_sender.sendAs(mtOnline, m_id.broadcast, card.UserName, mac, QString(), encodeUserCard(card),
                        encodeFontBlock(TFontBlock::defaultBlock()));
        ++sent;
    }
    if (sent > 0 && m_socket)
        m_lanAnnounce.start();
    else
        m_lanAnnounce.stop();
}

void TRendezvous::notePublicPort(const QString &mac, Remote &r, const QString &source, quint16 sourcePort)
{
    // A router may map the peer to another port towards us than towards the server.
    r.publicPort = sourcePort;
    m_roster.setPublicAddress(mac, source, sourcePort);
    emit holePunched(mac, source, sourcePort);
}

void TRendezvous::onPeerLogin(const TFormMessage &m, const QString &source, quint16 sourcePort)
{
    const QString mac = m.text("Mac");
    Remote *r = trustedRemote(mac, source);
    if (!r)
        return;
    notePublicPort(mac, *r, source, sourcePort);
    sendTo(HoleText(m_ownRecord), source, sourcePort);
}

void TRendezvous::onLogout(const TFormMessage &m, bool fromServer, const QString &source)
{
    const QString mac = m.text("Mac");
    if (!fromServer && !trustedRemote(mac, source))
        return;
    // Only a user the server relayed goes; a colleague on the LAN says so himself.
    if (isLanColleague(mac) || !m_remote.contains(mac)) {
        forgetRemote(mac);
        return;
    }
    forgetRemote(mac);
    m_roster.MarkOffline(mac);
    emit remoteUserLeft(mac);
}

void TRendezvous::onMsg(const TFormMessage &m, const QString &source, quint16 sourcePort)
{
    const QString mac = m.text("frommac");
    Remote *r = trustedRemote(mac, source);
    if (!r || !m_roster.user(mac))
        return;
    notePublicPort(mac, *r, source, sourcePort);
    // Handed on as the chat from that user it is, and as nothing else: the
    // header is made here, and no acknowledgement goes to the address the
    // text names.
    TUdpMessage chat;
    chat.kind = 202;
    chat.sourceIp = source;
    chat.sourcePort = sourcePort;
    chat.text = ChatFromWire(m.text("msg"));
    chat.header = encodeMsgHeader(buildMsgHeader(mtChat, m.text("fromname"), mac));
    chat.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
    chat.userCard = QByteArray(kUserCardSize, '\0');
    chat.groupCard = QByteArray(kGroupCardSize, '\0');
    m_pendingTimer.stop(); // the window opens after the chat is in
    if (m_deliver)
        m_deliver(chat);
    if (!m_pendingOpen.contains(mac))
        m_pendingOpen.append(mac);
    if (m_socket)
        m_pendingTimer.start();
    sendToServer(HoleReportText(mac, source, sourcePort));
}

void TRendezvous::onHole(const TFormMessage &m, const QString &source, quint16 sourcePort)
{
    const QString mac = m.text("Mac");
    Remote *r = trustedRemote(mac, source);
    if (!r)
        return;
    notePublicPort(mac, *r, source, sourcePort);
    sendToServer(HoleReportText(mac, source, sourcePort));
}

void TRendezvous::openNextPending()
{
    if (m_pendingOpen.isEmpty())
        return;
    emit openChatRequested(m_pendingOpen.takeFirst());
}

} // namespace qor
