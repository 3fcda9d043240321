#pragma once

#include "common/records.h"
#include "peers/core/messageid.h"
#include "peers/core/peerrecords.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace qor {

class TDMOperate;
class TUdpObject;
class TFileSendServer;
class TFileSendClient;
struct TUdpMessage;

// A user the client has seen, with its run-time state.
struct TUserObject {
    TUserCard card;
    bool online = false;
    int headIndex = -1; // -1 not yet determined; see TQorClient::headImage
    int listIndex = 0;  // position in the user list
    QString PendingOffers;
    QString ReceivedFiles;
};

// A chat group known to the client.
struct TGroupEntry {
    TGroupCard card;
    bool dropped = false;  // left or removed; mirrored by DelFlag
    QStringList members;   // MAC keys shown as members, the own key first
};

struct TRecentContact {
    QString key;  // MAC key or GroupID
    QString name;
    bool isGroup = false;
};

// A download of a head image (purpose 2) or photo (purpose 3) from a peer.
struct THeadDownload {
    QString peerIp;
    QString localFile;
    QString peerFile; // ".\QorData\UserHead\<name>"
    int listIndex = 0;
    int purpose = 2;
    // The queue's stored form: each field in double quotes, separated by "|".
    QString toQueueText() const;
};

// The client's identity, presence and roster: who is online, in which
// department and group, with which status. The GUI-free heart that the main
// window and qor-peer both observe through signals. Lives on the main thread.
class TQorClient : public QObject {
    Q_OBJECT
public:
    struct Identity {
        QString hostName;
        QString localIp;
        QString macKey;
        QString broadcast; // the local IP with its last part "255"
    };
    // What leaves through the delivery engine.
    using SendFunction = std::function<void(const QString &targetIp, const QString &peerKey, const QString &text,
                                            const QByteArray &groupCard, const QByteArray &userCard,
                                            const QByteArray &fontBlock, const QByteArray &header, qint32 messageId)>;

    static constexpr int kStatusOnline = 1;
    static constexpr int kStatusInvisible = 5;
    static constexpr int kBuiltInHeads = 73;      // 0..72
    static constexpr int kGroupImage = 73;
    static constexpr int kFirstCustomImage = 74;  // custom heads follow
    static constexpr int kRecentMax = 20;

    explicit TQorClient(TDMOperate &dm, QObject *parent = nullptr);
    ~TQorClient() override;

    // Identity: read from the machine, or given (tests, qor-peer options).
    bool DetermineIdentity();
    void setIdentity(const Identity &id);
    const Identity &identity() const { return m_id; }

    // Opens the delivery engine on bindAddress:port (the client uses
    // 0.0.0.0:21111). False when the socket cannot be bound.
    bool startEngine(const QHostAddress &bindAddress = QHostAddress::AnyIPv4, quint16 port = 21111);
    void stopEngine();
    TUdpObject *engine() const { return m_engine.get(); }
    // Opens the file server (the client uses 0.0.0.0:21112), publishes the
    // own head and photo, and starts fetching queued head images and photos
    // from peers' servers on filePort. False when it cannot listen.
    bool startFileService(const QHostAddress &bindAddress = QHostAddress::AnyIPv4, quint16 port = 21112,
                          quint16 peerFilePort = 21112);
    void stopFileService();
    TFileSendServer *fileServer() const { return m_fileServer.get(); }
    // Replaces where messages go (tests record them instead).
    void setSendFunction(SendFunction f) { m_send = std::move(f); }

    // Roster
    void LoadRoster();
    void BroadcastPresence(int type, bool withCard);
    bool ApplyUserCard(const TUserCard &card);
    bool MarkOffline(const QString &mac);
    bool ApplyMemberships(const QString &mac, const QString &groupsText);
    bool AcceptSender(const QString &mac, const QString &sourceIp);
    void AddRecentContact(const QString &key, const QString &name, bool isGroup, bool atLoad);
    // Recent contacts from the store, newest first; called near the end of start-up.
    void LoadRecentContacts();
    std::optional<TUserCard> FindUserByIP(const QString &ip) const;
    std::optional<TUserCard> GetUserCard(const QString &mac) const;
    // Manual refresh; false when ignored (within 10 s of the last one).
    bool Refresh();
    // Drops a held group (left or removed); true when it was held and not dropped.
    bool RemoveGroup(const QString &groupId);

    // The own card
    void SetStatus(int status);
    int status() const { return m_status; }
    void SetSignature(const QString &sign);
    // Profile changes of the own card (name, department, phones…): saved with
    // the remark and announced unless invisible. Identity fields stay.
    void UpdateOwnCard(const TUserCard &card);
    const TUserCard &ownCard() const;
    QString remark() const { return m_remark; }
    // "GroupID1,GroupID2," of every held group not dropped.
    QString ownGroupsText() const;

    // Views of the roster
    const QList<TUserObject> &users() const { return m_users; }
    const TUserObject *user(const QString &mac) const;
    const QList<TGroupEntry> &groups() const { return m_groups; }
    const TGroupEntry *group(const QString &groupId) const;
    int onlineCount() const { return m_onlineCount; }
    const QList<TRecentContact> &recentContacts() const { return m_recent; }
    // Department folder a user is filed under: trimmed UserGroup or "未分组".
    static QString departmentOf(const TUserCard &card);
    // Users online per department (the own user is in its own folder).
    QMap<QString, int> departmentCounts() const;
    // Node text: UserName + "[离开]"… for status 2..5, else "(" + UserPCName + ")".
    static QString nodeText(const TUserCard &card);
    // The file behind an image index at or above kFirstCustomImage.
    QString headImage(int index) const;
    // Built-in head number of a UserHead text: 2 when not a number or above 72.
    static int builtInHeadNumber(const QString &userHead);
    // Image index of a recent contact: the group icon, an online user's head,
    // else the user's custom head file (registered on first use) or UserHead.
    int contactImage(const TRecentContact &c);
    bool refreshing() const { return m_refreshing; }
    const QList<THeadDownload> &headDownloads() const { return m_downloads; }
    // The background download running now, if any.
    bool backgroundBusy() const;

    // Blinking heads
    void startBlink(const QString &mac);
    void stopBlink(const QString &mac);
    bool isBlinking(const QString &mac) const { return m_blink.contains(mac); }
    QStringList blinkingUsers() const { return m_blink.keys(); }
    bool blinkVisible() const { return m_blinkVisible; }

    // Timings (tests shorten them).
    struct Timings {
        int refreshIntervalMs = 300000;
        int groupRefreshSpacingMs = 3000;
        int refreshWindowMs = 3000;
        int refreshGuardMs = 10000;
        int blinkMs = 500;
    };
    void setTimings(const Timings &t);

    // The engine's OnReceive: the sender checks and routing of every type.
    void Dispatch(const TUdpMessage &m);

    // Sends one message by the sending convention and advances the id.
    void sendMessage(quint16 type, const QString &targetIp, const QString &peerKey, const QString &text,
                     const QByteArray &groupCard = QByteArray(), const QByteArray &userCard = QByteArray(),
                     const QByteArray &fontBlock = QByteArray(), const QString &extraKey = QString());

signals:
    void userOnline(const QString &mac);
    // Card changed while online; oldDepartment differs when the user moved.
    void userChanged(const QString &mac, const QString &oldDepartment);
    void userOffline(const QString &mac, const QString &department);
    void memberAdded(const QString &groupId, const QString &mac);
    void memberUpdated(const QString &groupId, const QString &mac);
    void memberRemoved(const QString &groupId, const QString &mac);
    void groupAdded(const QString &groupId);
    void groupRemoved(const QString &groupId);
    void onlineCountChanged(int count);
    void ownCardChanged();
    void statusChanged(int status);
    void recentContactsChanged();
    void headDownloadQueued();
    // A head image arrived: the user's head index changed.
    void headChanged(const QString &mac);
    // A portrait photo arrived (file in the head folder).
    void photoReceived(const QString &mac, const QString &file);
    void blinkPhase(bool visible);
    void blinkStopped(const QString &mac);
    void refreshStarted();
    void refreshFinished();
    // Pop-up notices: "上线通知" / "下线通知".
    void notice(const QString &title, const QString &text, const QString &key);
    // Routed messages whose handlers live elsewhere (chat, offers, shakes…).
    void chatReceived(const TMsgHeader &header, const TFontBlock &font, const QString &sourceIp, const QString &text);
    void fileOfferReceived(const TMsgHeader &header, const QString &text);
    void shakeReceived(const TMsgHeader &header);
    void fileRefused(const TMsgHeader &header, const QString &text, const QString &sourceIp);
    void groupListReceived(const QString &senderKey, const QString &text);

private:
    TUserObject *userEntry(const QString &mac);
    TGroupEntry *groupEntry(const QString &groupId);
    TUserObject &addUser(const TUserCard &card, bool online);
    void determineHead(TUserObject &u);
    // Image index of a custom head file (its small copy made when missing);
    // -1 when the name is not a plain name or no small copy can be had.
    int customHeadIndex(const QString &name);
    static QString smallHeadFile(const QString &headFile);
    // Registers the small copy of headFile (made when missing, or always when
    // rewrite) as a custom image; its index, or -1 when the picture does not load.
    int smallHeadIndex(const QString &headFile, bool rewrite);
    void queueDownload(const TUserObject &u, const QString &name, int purpose);
    void startNextDownload();
    void backgroundEnded(const QString &localFile, int code, int purpose, int context);
    void publishOwnFiles();
    void setOnlineCount(int n);
    void removeMemberEverywhere(const QString &mac);
    void periodicRefresh();
    void answerPresence(const QString &sourceIp, const QString &peerKey);
    QString userHeadFolder() const;

    TDMOperate &m_dm;
    Identity m_id;
    QString m_remark;
    int m_status = kStatusOnline;
    QList<TUserObject> m_users;
    QHash<QString, int> m_userIndex;
    QList<TGroupEntry> m_groups;
    QHash<QString, int> m_groupIndex;
    int m_ownIndex = -1;
    int m_onlineCount = 0;
    QList<TRecentContact> m_recent;
    QStringList m_customHeads;
    QList<THeadDownload> m_downloads;
    QHash<QString, qint64> m_blink;
    bool m_blinkVisible = true;
    QTimer m_blinkTimer;
    QTimer m_refreshTimer;
    QTimer m_refreshWindow;
    QList<int> m_groupRefreshQueue;
    qint64 m_lastRefreshMs = -1;
    bool m_refreshing = false;
    Timings m_timings;
    MessageIdCounter m_messageId;
    std::unique_ptr<TUdpObject> m_engine;
    std::unique_ptr<TFileSendServer> m_fileServer;
    std::unique_ptr<TFileSendClient> m_background;
    quint16 m_peerFilePort = 21112;
    QStringList m_published;
    SendFunction m_send;
};

} // namespace qor
