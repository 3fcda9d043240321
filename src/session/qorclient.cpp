// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/qorclient.h"

#include "common/datafolders.h"
#include "conversations/core/unreadqueue.h"
#include "files/core/filesendserver.h"
#include "peers/core/peerrecords.h"
#include "platform/networkidentity.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/searchindex.h"
#include "store/sysinfo.h"
#include "transport/core/udpobject.h"

#include <QLoggingCategory>
#include <QSettings>

Q_LOGGING_CATEGORY(lcSession, "qor.session", QtWarningMsg)

namespace qor {

namespace {
constexpr int kNetworkCheckMs = 500;
constexpr auto kKeptKey = "Network/GeneratedMac";

// A machine without a hardware address gets a made-up key once; it is kept
// in the INI file so that colleagues know the user again after a restart.
QString keptGeneratedKey(const QString &fresh)
{
    QSettings ini(paths::iniFile(), QSettings::IniFormat);
    const QString kept = ini.value(QLatin1String(kKeptKey)).toString().trimmed();
    if (!kept.isEmpty())
        return kept;
    ini.setValue(QLatin1String(kKeptKey), fresh);
    ini.sync();
    return fresh;
}
} // namespace

TQorClient::Options TQorClient::Options::fromEnvironment()
{
    Options o;
    const QString bind = qEnvironmentVariable("QOR_BIND");
    if (!bind.isEmpty() && !QHostAddress(bind).isNull())
        o.bindAddress = QHostAddress(bind);
    o.identity.localIp = qEnvironmentVariable("QOR_IP");
    o.identity.broadcast = qEnvironmentVariable("QOR_BROADCAST");
    o.identity.macKey = qEnvironmentVariable("QOR_MAC").trimmed().toUpper();
    return o;
}

QString TQorClient::failureText(Failure f)
{
    switch (f) {
    case Failure::Upgrade:
        return QStringLiteral("数据库更新失败，程序即将退出！");
    case Failure::Settings:
        return QStringLiteral("系统参数获取失败，程序即将退出！");
    case Failure::Identity:
        return QStringLiteral("MAC地址获取失败，程序即将退出！");
    case Failure::Listen:
        return QStringLiteral("cannot listen on the client's ports");
    case Failure::None:
        break;
    }
    return QString();
}

TQorClient::TQorClient(QObject *parent) : TQorClient(*new TDMOperate, parent)
{
    m_ownStore.reset(m_dm);
}

TQorClient::TQorClient(TDMOperate &store, QObject *parent)
    : QObject(parent), m_dm(&store), m_sender(m_id, [this] { return m_roster.ownCard().UserName; }),
      m_roster(store, m_id, m_sender),
      m_router(m_id, [this](const QString &mac, const QString &ip) { return m_roster.AcceptSender(mac, ip); }),
      m_heads(m_roster, m_id), m_presence(m_roster, m_sender, m_id), m_ownCard(m_roster, m_presence, m_heads),
      m_chat(store, m_roster, m_sender, m_id), m_offers(store, m_roster, m_sender, m_id, m_chat),
      m_groupSend(m_chat, m_offers), m_groups(store, m_roster, m_sender, m_id),
      m_groupChat(store, m_roster, m_sender, m_id, m_chat, m_groups),
      m_shares(store, m_roster, m_sender, m_id, m_offers.transfers()), m_history(store), m_directory(store),
      m_shortcuts(store), m_rendezvous(m_roster, m_sender, m_id), m_update(store)
{
    m_roster.setHeadKeeper(&m_heads);
    m_presence.registerHandlers(m_router);
    m_chat.registerHandlers(m_router);
    m_offers.registerHandlers(m_router);
    m_groups.registerHandlers(m_router);
    m_groupChat.registerHandlers(m_router);
    m_shares.registerHandlers(m_router);
    m_rendezvous.setDeliver([this](const TUdpMessage &m) { m_router.Dispatch(m); });
    m_chat.setServerRoute([this](const TUserCard &peer, const QString &content) {
        return m_rendezvous.routesThroughServer(peer) && m_rendezvous.SendChatThroughServer(peer, content);
    });
    // A deletion of the history holds the store's write lock: messages that
    // arrive meanwhile wait for it in the engine rather than block the
    // window on the lock, or fail to be stored when it outlasts the time-out.
    connect(&m_history, &TMessageHistory::deletingChanged, this, [this](bool on) {
        if (m_engine)
            m_engine->HoldHandOver(on);
    });
    // A manual refresh logs in to the server again.
    connect(&m_presence, &TPresence::refreshStarted, this, [this] {
        if (m_started)
            startRendezvous();
    });
    m_networkCheck.setInterval(kNetworkCheckMs);
    connect(&m_networkCheck, &QTimer::timeout, this, &TQorClient::checkNetwork);
}

TQorClient::~TQorClient()
{
    stop(false);
    m_roster.setHeadKeeper(nullptr);
}

void TQorClient::setOptions(const Options &o)
{
    m_options = o;
    if (o.timings)
        m_presence.setTimings(*o.timings);
}

TQorClient::Failure TQorClient::open()
{
    PrepareDataFolder();
    // One connection for upgrade, compaction and the run: each open of the
    // store costs a key derivation. A file that cannot be written, opened or
    // upgraded is the update failure, as when the check had its own connection.
    if (TDbUpdate(*m_dm).OpenForRun(paths::databaseFile()) != TDbUpdate::RunOpen::Ready)
        return Failure::Upgrade;
    // Older messages of a file from before the search index are indexed while
    // the client runs; its own connection costs a key derivation, so only then.
    bool userIndexed = true, groupIndexed = true;
    if (searchIndexComplete(m_dm->connection(), false, userIndexed) &&
        searchIndexComplete(m_dm->connection(), true, groupIndexed) && !(userIndexed && groupIndexed)) {
        const auto [path, password] = m_dm->connectionTarget();
        m_searchBackfill.start(path, password);
    }
    if (!m_dm->LoadSettings(SysInfo))
        return Failure::Settings;
    if (SysInfo.S_PopKeepTime < kMinPopKeepTime)
        SysInfo.S_PopKeepTime = kMinPopKeepTime;
    return Failure::None;
}

TQorClient::Failure TQorClient::start()
{
    const Failure f = determineIdentity();
    if (f != Failure::None)
        return f;
    loadRoster();
    const bool engine = startEngine();
    if (!engine)
        qCWarning(lcSession) << "cannot listen on" << m_options.bindAddress.toString() << m_options.port;
    const bool files = m_options.filePort == 0 || startFileService();
    if (!files)
        qCWarning(lcSession) << "cannot serve files on" << m_options.bindAddress.toString() << m_options.filePort;
    if (m_options.requireListening && (!engine || !files)) {
        stop(false);
        return Failure::Listen;
    }
    startAnnouncing();
    startRendezvous();
    m_roster.LoadRecentContacts();
    return Failure::None;
}

TQorClient::Failure TQorClient::determineIdentity()
{
    const platform::NetworkIdentity n = platform::readNetworkIdentity();
    Identity id{n.hostName, n.localIp, n.generated ? keptGeneratedKey(n.macKey) : n.macKey, QString()};
    const Identity &given = m_options.identity;
    if (!given.localIp.isEmpty())
        id.localIp = given.localIp;
    if (!given.macKey.isEmpty())
        id.macKey = given.macKey;
    if (!given.broadcast.isEmpty())
        id.broadcast = given.broadcast;
    if (!given.hostName.isEmpty())
        id.hostName = given.hostName;
    setIdentity(id);
    return m_id.macKey.trimmed().isEmpty() ? Failure::Identity : Failure::None;
}

void TQorClient::setIdentity(const Identity &id)
{
    m_id = id;
    // The store's column holds 40 characters; Linux host names may be longer.
    m_id.hostName = m_id.hostName.left(40);
    if (m_id.broadcast.isEmpty())
        m_id.broadcast = TIdentity::broadcastOf(m_id.localIp);
}

void TQorClient::loadRoster()
{
    m_roster.LoadRoster();
    m_directory.LoadExtensionList();
    m_directory.LoadPhoneBook();
    m_shortcuts.LoadShortcuts();
    m_presence.markRefreshed();
    m_chat.setHtmlContext({paths::sendFaceFolder(), paths::receiveFaceFolder()});
    m_history.setHtmlContext(m_chat.htmlContext());
    // Unread rows stay unread until shown, so a restart announces them again.
    m_chat.unread().QueueAllUnread(*m_dm);
    if (m_options.name || m_options.department) {
        TUserCard own = m_roster.ownCard();
        if (m_options.name)
            own.UserName = *m_options.name;
        if (m_options.department)
            own.UserGroup = *m_options.department;
        m_ownCard.UpdateOwnCard(own); // no engine yet: stored, announced at start
    }
}

bool TQorClient::startEngine()
{
    stopEngine();
    m_engine = std::make_unique<TUdpObject>(m_sender.ackHeader());
    m_engine->SetBindAddress(m_options.bindAddress);
    m_engine->SetPort(m_options.port);
    m_engine->HoldHandOver(m_history.deleting());
    m_engine->OnReceive = [this](const TUdpMessage &m) { m_router.Dispatch(m); };
    m_engine->OnTimeout = [this](const QString &peerKey, const QString &text, const QByteArray &header) {
        m_chat.ReportDeliveryFailure(peerKey, text, header);
    };
    if (!m_engine->SetActive(true)) {
        m_engine.reset();
        return false;
    }
    if (!m_sender.hasSendFunction()) {
        m_sender.setSendFunction([this](const QString &target, const QString &peerKey, const QString &text,
                                        const QByteArray &group, const QByteArray &user, const QByteArray &font,
                                        const QByteArray &header, qint32 id) {
            if (m_engine)
                m_engine->Send(target, peerKey, text, group, user, font, header, id);
        });
    }
    m_presence.startPeriodic();
    return true;
}

void TQorClient::stopEngine()
{
    m_presence.stopPeriodic();
    if (m_engine) {
        m_engine->OnReceive = nullptr;
        m_engine->OnTimeout = nullptr;
        m_engine->SetActive(false);
        m_engine.reset();
    }
}

bool TQorClient::startFileService()
{
    stopFileService();
    m_fileServer = std::make_unique<TFileSendServer>();
    m_fileServer->SetBindAddress(m_options.bindAddress);
    m_fileServer->SetPort(m_options.filePort);
    if (!m_fileServer->SetActive(true)) {
        m_fileServer.reset();
        return false;
    }
    m_heads.start(m_fileServer.get(), m_options.peerFilePort);
    m_publishing.setServer(m_fileServer.get());
    m_chat.setFileServer(m_fileServer.get(), m_options.peerFilePort);
    m_offers.setFileServer(m_fileServer.get(), m_options.peerFilePort);
    m_groupChat.setFileServer(m_fileServer.get(), m_options.peerFilePort);
    m_shares.setFileServer(m_fileServer.get(), m_options.peerFilePort);
    return true;
}

void TQorClient::stopFileService()
{
    m_heads.stop();
    m_publishing.setServer(nullptr);
    m_shares.setFileServer(nullptr, m_options.peerFilePort);
    m_groupChat.setFileServer(nullptr, m_options.peerFilePort);
    m_offers.setFileServer(nullptr, m_options.peerFilePort);
    m_chat.setFileServer(nullptr, m_options.peerFilePort);
    if (m_fileServer) {
        m_fileServer->SetActive(false);
        m_fileServer.reset();
    }
}

bool TQorClient::startRendezvous()
{
    m_rendezvous.setBinding(m_options.bindAddress, m_options.rendezvousPort);
    m_rendezvous.setConfigOverride(m_options.rendezvous);
    return m_rendezvous.StartRendezvous();
}

void TQorClient::startAnnouncing()
{
    m_started = true;
    if (!m_watcher) {
        m_watcher = std::make_unique<platform::AddressWatcher>();
        connect(m_watcher.get(), &platform::AddressWatcher::addressesChanged, this, &TQorClient::checkNetwork);
    }
    checkNetwork();
    // Polling stands in only where the kernel's address events cannot be had.
    if (!m_announced && !m_watcher->isWatching())
        m_networkCheck.start();
}

// Autostart may come before the network: the address is read again when one
// appears or changes, and the own card is announced with it.
void TQorClient::checkNetwork()
{
    if (!m_started || !m_roster.hasOwnCard())
        return;
    bool connected = true;
    bool moved = false;
    if (m_options.identity.localIp.isEmpty()) {
        // Only the address: the key and host name stay what start-up found.
        const QString ip = platform::localIPv4();
        connected = !ip.isEmpty();
        if (connected && ip != m_id.localIp) {
            m_id.localIp = ip;
            m_id.broadcast =
                m_options.identity.broadcast.isEmpty() ? TIdentity::broadcastOf(ip) : m_options.identity.broadcast;
            m_roster.syncOwnIdentity();
            moved = true;
            emit identityChanged();
        }
    }
    if (!connected || (m_announced && !moved))
        return;
    m_networkCheck.stop();
    m_presence.BroadcastPresence(mtOnline, true);
    m_announced = true;
    emit announcedOnline();
}

void TQorClient::stop(bool announceOffline)
{
    m_networkCheck.stop();
    m_watcher.reset();
    m_started = false;
    m_update.stop();
    m_adverts.stop();
    if (announceOffline && m_engine)
        m_presence.BroadcastPresence(mtOffline, false);
    m_rendezvous.StopRendezvous();
    stopFileService();
    stopEngine(); // detaches the receive handler first; queued datagrams still leave
    m_roster.stopBlink(QString());
    m_searchBackfill.stop(); // resumes at the next start
    if (m_dm->isOpen())
        m_roster.flushStoredCards();
    if (m_ownStore && m_dm->isOpen())
        m_dm->CloseDatabase();
}

} // namespace qor
