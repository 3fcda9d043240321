// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QUdpSocket;

namespace qor {

class TRoster;
class TPeerSender;
struct TIdentity;
struct TUdpMessage;

namespace rendezvous {
class TFormMessage;
}

// The rendezvous client: logs in to the server named in Qor.INI, keeps a
// heartbeat, takes the colleagues the server relays into the roster (and
// announces them on the LAN), punches holes towards them and carries chats
// to them as "msg" datagrams. Only the configured server may announce users,
// and only users not heard on the LAN: a colleague here keeps his card and his
// LAN route whatever arrives. A peer is believed only from the public address
// the server saw it at, and nothing received is ever answered to an address
// other than its source or the server. What is held per remote user is a few
// short texts, at most TRoster::userCap() of them, and their announcements on
// the LAN leave at a bounded rate. Lives on the main thread; its socket is read
// there.
class TRendezvous : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 40986;
    static constexpr quint16 kDefaultServerPort = 20988;

    struct Config {
        QString serverIp; // empty: no rendezvous
        quint16 serverPort = kDefaultServerPort;
    };
    // Section "Config" of Qor.INI: "ServerIP" and "ServerPort".
    static Config ReadConfig();

    struct Timings {
        int heartbeatMs = 5000;
        // Silence from a server that answered before after which its users are dropped.
        int serverTimeoutMs = 17000;
        int pendingOpenMs = 800;
        // Remote users announced on the LAN: at most kLanAnnouncementsPerTurn every lanAnnounceMs.
        int lanAnnounceMs = 200;
    };
    static constexpr int kLanAnnouncementsPerTurn = 20;

    // How a msg from a peer enters as a chat (the session hands it to the router).
    using Deliver = std::function<void(const TUdpMessage &)>;

    TRendezvous(TRoster &roster, TPeerSender &sender, const TIdentity &identity, QObject *parent = nullptr);
    ~TRendezvous() override;

    void setDeliver(Deliver d) { m_deliver = std::move(d); }
    // Where the socket listens (default all interfaces, port 40986).
    void setBinding(const QHostAddress &address, quint16 port);
    // Replaces what Qor.INI says (qor-peer's options, tests).
    void setConfigOverride(const std::optional<Config> &c) { m_override = c; }
    void setTimings(const Timings &t);

    // (Re)reads the configuration, opens the socket and logs in; a running
    // start is stopped first without a logout. False when no server is
    // configured or the socket cannot listen.
    bool StartRendezvous();
    // Logout to the server, logout notices to the remote users, socket closed.
    void StopRendezvous();
    void SendHeartbeat();
    // True when a chat to this peer goes through the server: the server relayed
    // him, he is not a colleague on the LAN, and his public address is not on
    // the own public network.
    bool routesThroughServer(const TUserCard &peer) const;
    // Sends a chat as msg to the public address held for the peer (never one
    // his card names); false when not running, the peer is not a remote user
    // or the datagram would be too long for the peer to take.
    bool SendChatThroughServer(const TUserCard &peer, const QString &content);

    bool active() const { return bool(m_socket); }
    const Config &config() const { return m_config; }
    quint16 localPort() const;
    QString publicIp() const { return m_publicIp; }
    int publicPort() const { return m_publicPort; }
    QStringList remoteUsers() const { return m_remote.keys(); }
    QStringList pendingOpens() const { return m_pendingOpen; }
    // Remote users still to be announced on the LAN.
    int pendingLanAnnouncements() const { return int(m_lanQueue.size()); }
    // Bytes held for remote users: their keys, addresses and queue entries.
    qint64 heldBytes() const;
    // Datagrams dropped (too long, bad encoding, unknown or untrusted source).
    quint64 dropped() const { return m_dropped; }

signals:
    // The server announced a colleague (now in the roster and on the LAN).
    void remoteUserAnnounced(const QString &mac, const QString &publicIp, int publicPort);
    void remoteUserLeft(const QString &mac);
    // A datagram from a remote user arrived through the hole (hole or msg).
    void holePunched(const QString &mac, const QString &ip, int port);
    void publicAddressKnown(const QString &ip, int port);
    // The chat window of mac should open (one key per pending-open turn).
    void openChatRequested(const QString &mac);
    // The server fell silent; its users were dropped.
    void serverLost();

private:
    // The card itself is in the roster, cut to its record sizes.
    struct Remote {
        QString publicIp;
        quint16 publicPort = 0;
        quint64 lanQueueAt = 0; // key in m_lanQueue, 0: not queued
    };

    void readPending();
    void handleDatagram(const QByteArray &data, const QHostAddress &source, quint16 sourcePort);
    void onServerLogin(const rendezvous::TFormMessage &m);
    void onPeerLogin(const rendezvous::TFormMessage &m, const QString &source, quint16 sourcePort);
    void onLogout(const rendezvous::TFormMessage &m, bool fromServer, const QString &source);
    void onMsg(const rendezvous::TFormMessage &m, const QString &source, quint16 sourcePort);
    void onHole(const rendezvous::TFormMessage &m, const QString &source, quint16 sourcePort);
    // The remote user mac when the datagram comes from its public address.
    Remote *trustedRemote(const QString &mac, const QString &source);
    bool isLanColleague(const QString &mac) const;
    void forgetRemote(const QString &mac);
    void queueLanAnnouncement(const QString &mac, Remote &r);
    void announceOnLan();
    void notePublicPort(const QString &mac, Remote &r, const QString &source, quint16 sourcePort);
    void sendLogin();
    void sendTo(const QByteArray &text, const QString &ip, quint16 port);
    void sendToServer(const QByteArray &text);
    void dropRemoteUsers();
    void openNextPending();
    void closeSocket();

    TRoster &m_roster;
    TPeerSender &m_sender;
    const TIdentity &m_id;
    Deliver m_deliver;
    QHostAddress m_bindAddress{QHostAddress::AnyIPv4};
    quint16 m_port = kDefaultPort;
    std::optional<Config> m_override;
    Config m_config;
    QHostAddress m_server;
    Timings m_timings;
    std::unique_ptr<QUdpSocket> m_socket;
    QByteArray m_ownRecord;
    QByteArray m_cookie; // the server's last cookie, echoed in every login
    QString m_publicIp;
    int m_publicPort = 0;
    QHash<QString, Remote> m_remote;
    QStringList m_pendingOpen;
    // Remote users waiting for their LAN announcement, oldest first.
    QMap<quint64, QString> m_lanQueue;
    quint64 m_lanQueueNext = 1;
    QTimer m_lanAnnounce;
    QTimer m_heartbeat;
    QTimer m_pendingTimer;
    qint64 m_lastFromServerMs = -1; // -1: not heard since the start
    quint64 m_dropped = 0;
};

} // namespace qor
