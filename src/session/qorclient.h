// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "advert/core/advertservice.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/fileoffers.h"
#include "conversations/core/groupsend.h"
#include "desktop/core/shortcuts.h"
#include "directory/core/directory.h"
#include "groups/core/groupchat.h"
#include "groups/core/groups.h"
#include "history/core/messagehistory.h"
#include "peers/core/heads.h"
#include "peers/core/identity.h"
#include "peers/core/messagerouter.h"
#include "peers/core/owncard.h"
#include "peers/core/peersender.h"
#include "peers/core/presence.h"
#include "peers/core/publishing.h"
#include "peers/core/roster.h"
#include "rendezvous/core/rendezvous.h"
#include "sharing/core/sharecatalogue.h"
#include "update/core/updateservice.h"

#include "platform/networkidentity.h"
#include "store/searchindexbackfill.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

namespace qor {

class TDMOperate;
class TUdpObject;
class TFileSendServer;

// The client session: owns the store, the identity, the delivery engine, the
// file server, the message router and one service per concern; creates them
// in dependency order and stops them in reverse. Qor, qor-peer and the tests
// start up through the same steps. Lives on the main thread.
class TQorClient : public QObject {
    Q_OBJECT
public:
    using Identity = TIdentity;
    using Timings = TPresence::Timings;

    // Where the client listens and who it says it is. The defaults are the
    // real client's; tests and one-host runs narrow them.
    struct Options {
        QHostAddress bindAddress = QHostAddress::AnyIPv4;
        quint16 port = 21111;
        quint16 filePort = 21112;     // 0: no file service
        quint16 peerFilePort = 21112; // where peers serve files
        // Non-empty fields replace what is read from the machine; a given
        // local IP is announced without waiting for a network.
        TIdentity identity;
        std::optional<Timings> timings;
        // Applied to the own card after loading (qor-peer's --name, --department).
        std::optional<QString> name, department;
        // start() fails when the engine or the file service cannot listen
        // (qor-peer); otherwise it carries on without them (Qor).
        bool requireListening = false;
        // The rendezvous server; unset: "ServerIP"/"ServerPort" of Qor.INI.
        std::optional<TRendezvous::Config> rendezvous;
        quint16 rendezvousPort = TRendezvous::kDefaultPort;

        // QOR_BIND, QOR_IP, QOR_BROADCAST and QOR_MAC (several clients on one host).
        static Options fromEnvironment();
    };

    enum class Failure { None, Upgrade, Settings, Identity, Listen };
    // The text the user sees when start-up cannot go on.
    static QString failureText(Failure f);

    // A session with its own store in the data root.
    explicit TQorClient(QObject *parent = nullptr);
    // A session on a store opened by the caller (several cores in one test process).
    explicit TQorClient(TDMOperate &store, QObject *parent = nullptr);
    ~TQorClient() override;

    void setOptions(const Options &o);
    const Options &options() const { return m_options; }

    // Data folders, upgrade, compaction, open, settings. Only for an own store.
    Failure open();
    // Identity, roster (and the unread conversations), engine, file service,
    // announcing once a network exists, recent contacts.
    Failure start();
    // Steps of start(), for callers that need them apart (tests).
    Failure determineIdentity();
    void setIdentity(const Identity &id);
    void loadRoster();
    bool startEngine();
    bool startFileService();
    // Announces the own card as soon as a network exists (within 500 ms), and
    // again whenever the local address changes.
    void startAnnouncing();
    // Offline broadcast (when announce), then everything stops in reverse order.
    void stop(bool announceOffline);
    void stopEngine();
    void stopFileService();
    // Logs in to the rendezvous server (again); false when none is configured.
    bool startRendezvous();

    TDMOperate &store() { return *m_dm; }
    const Identity &identity() const { return m_id; }
    TPeerSender &sender() { return m_sender; }
    TMessageRouter &router() { return m_router; }
    TRoster &roster() { return m_roster; }
    const TRoster &roster() const { return m_roster; }
    THeads &heads() { return m_heads; }
    const THeads &heads() const { return m_heads; }
    TPresence &presence() { return m_presence; }
    TOwnCard &ownCard() { return m_ownCard; }
    TPublishing &publishing() { return m_publishing; }
    TChatService &chat() { return m_chat; }
    TFileOffers &offers() { return m_offers; }
    TGroupSend &groupSend() { return m_groupSend; }
    TGroups &groups() { return m_groups; }
    TGroupChat &groupChat() { return m_groupChat; }
    TMessageHistory &history() { return m_history; }
    TRendezvous &rendezvous() { return m_rendezvous; }
    TShareCatalogue &shares() { return m_shares; }
    // Configured and started by the program that checks for updates (Qor), never by qor-peer.
    TUpdateService &update() { return m_update; }
    // The advertising panel's list and download; configured and started by Qor after its update check.
    TAdvertService &adverts() { return m_adverts; }
    TDirectory &directory() { return m_directory; }
    TDesktopShortcuts &shortcuts() { return m_shortcuts; }
    TUdpObject *engine() const { return m_engine.get(); }
    TFileSendServer *fileServer() const { return m_fileServer.get(); }
    bool announced() const { return m_announced; }

signals:
    // The own card went out with a network for the first time, or again after the address changed.
    void announcedOnline();
    void identityChanged();

private:
    void checkNetwork();

    std::unique_ptr<TDMOperate> m_ownStore;
    TDMOperate *m_dm;
    Options m_options;
    Identity m_id;
    TPeerSender m_sender;
    TRoster m_roster;
    TMessageRouter m_router;
    THeads m_heads;
    TPresence m_presence;
    TOwnCard m_ownCard;
    TPublishing m_publishing;
    TChatService m_chat;
    TFileOffers m_offers;
    TGroupSend m_groupSend;
    TGroups m_groups;
    TGroupChat m_groupChat;
    TShareCatalogue m_shares;
    TMessageHistory m_history;
    TDirectory m_directory;
    TDesktopShortcuts m_shortcuts;
    TRendezvous m_rendezvous;
    TUpdateService m_update;
    TAdvertService m_adverts;
    std::unique_ptr<TUdpObject> m_engine;
    std::unique_ptr<TFileSendServer> m_fileServer;
    std::unique_ptr<platform::AddressWatcher> m_watcher;
    QTimer m_networkCheck;
    SearchIndexBackfill m_searchBackfill;
    bool m_announced = false;
    bool m_started = false;
};

} // namespace qor
