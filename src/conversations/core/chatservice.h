// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "conversations/core/content.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace qor {

class TDMOperate;
class TRoster;
class TPeerSender;
class TMessageRouter;
class TFileSendServer;
class TConversationModel;
class TUnreadQueue;
class TPictureFetcher;
struct TIdentity;
struct TMsgHeader;

// One-to-one conversations: sends chats and shakes, stores and routes what
// colleagues send (shown at once in an open conversation, else queued as
// unread), reports undelivered chats once each, and fetches the pictures a
// shown message names from its sender. A window opens a conversation and
// shows its model; qor-peer and the tests do the same without a window.
// Lives on the main thread.
class TChatService : public QObject {
    Q_OBJECT
public:
    // Longest a sent shake locks the next one.
    static constexpr int kShakeLockMs = 2000;

    TChatService(TDMOperate &store, TRoster &roster, TPeerSender &sender, const TIdentity &identity,
                 QObject *parent = nullptr);
    ~TChatService() override;

    void registerHandlers(TMessageRouter &router);
    // Sent pictures are offered to their receiver on this server; pictures are
    // fetched from senders' port peerFilePort. Null: neither.
    void setFileServer(TFileSendServer *server, quint16 peerFilePort);
    void setHtmlContext(const THtmlContext &ctx) { m_html = ctx; }
    // Chats to peers on another network: true when the route took the chat
    // (the rendezvous client sends it to the peer's public address).
    using ServerRoute = std::function<bool(const TUserCard &peer, const QString &content)>;
    void setServerRoute(ServerRoute route) { m_serverRoute = std::move(route); }
    const THtmlContext &htmlContext() const { return m_html; }

    // Incoming (the router's handlers and the engine's time-out call these).
    void ReceiveChat(const TMsgHeader &header, const TFontBlock &font, const QString &sourceIp, const QString &content);
    void ReceiveShake(const TMsgHeader &header);
    // For unacknowledged chats (type 1) and file offers (type 2); exactly once per message.
    void ReportDeliveryFailure(const QString &peerKey, const QString &text, const QByteArray &header);

    TUnreadQueue &unread() { return *m_unread; }

    // A conversation held open by a window (or qor-peer): its pending entry is
    // removed and the head stops blinking. Null for a key not in the roster.
    TConversationModel *OpenConversation(const QString &mac);
    TConversationModel *conversation(const QString &mac) const;
    void CloseConversation(const QString &mac);
    // The view is ready: what arrives from now on is shown at once. Shows the
    // pending notice and the unread rows.
    void setViewReady(const QString &mac);
    bool isViewReady(const QString &mac) const;

    // Appends the unread rows of mac to its open conversation, fetches their
    // pictures and marks them read.
    void ShowUnread(const QString &mac);
    // A notice line (stored when store is set; before the view is ready it
    // waits, the latest one replacing an earlier one).
    void ShowNotice(const QString &mac, const QString &text, bool store);

    enum class SendResult { Sent, Offline, Empty, TooLong, UnknownPeer };
    // Sends a prepared content to mac: stored, shown in its open conversation,
    // sent as mtChat with acknowledgement, the peer put first in the recent
    // contacts. Nothing is sent or shown unless the result is Sent.
    SendResult SendChat(const QString &mac, const TPreparedContent &content, const TFontBlock &font);
    // The same without the length limit: a group send takes any length.
    SendResult SendChatAnyLength(const QString &mac, const TPreparedContent &content, const TFontBlock &font);
    // Plain text with typed emoticon tokens as they are (qor-peer, tests).
    SendResult SendText(const QString &mac, const QString &content, const TFontBlock &font);

    enum class ShakeResult { Sent, Locked, Offline, UnknownPeer };
    // Sends mtShake, shows the stored notice; the next shake is refused for 2 s.
    ShakeResult SendShake(const QString &mac);
    // Sends mtShake without the per-peer lock (a group send keeps its own) and
    // without opening the conversation: the notice is shown in it when its
    // view is ready, else stored as read history. Never Locked.
    ShakeResult SendShakeUnlocked(const QString &mac);

    // The own display name as stored with sent messages and notices.
    QString ownName() const;

signals:
    // A chat from a colleague on the roster was stored (before it is shown or queued).
    void chatReceived(const QString &mac, const QString &senderName, const QString &sourceIp, const QString &content);
    // A chat from mac was shown in its open conversation (the window flashes).
    void chatShown(const QString &mac);
    // A shake from mac should be shown: the window opens, shakes and flashes
    // (only when "S_IsShake" is on; the notice is already stored).
    void shakeArrived(const QString &mac);
    // An undelivered chat or offer to mac was noted (the window flashes).
    void deliveryFailed(const QString &mac, const QString &notice);

private:
    struct Conversation;
    Conversation *find(const QString &mac) const;
    SendResult sendChat(const QString &mac, const TPreparedContent &content, const TFontBlock &font, bool limited);

    TDMOperate &m_dm;
    TRoster &m_roster;
    TPeerSender &m_sender;
    const TIdentity &m_id;
    THtmlContext m_html;
    TFileSendServer *m_server = nullptr;
    quint16 m_peerFilePort = 21112;
    std::unique_ptr<TUnreadQueue> m_unread;
    QHash<QString, Conversation *> m_open;
    QHash<QString, qint64> m_shakeLock; // mac -> steady ms when the lock ends
    ServerRoute m_serverRoute;
};

} // namespace qor
