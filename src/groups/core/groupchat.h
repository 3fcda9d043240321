// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "conversations/core/content.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

namespace qor {

class TDMOperate;
class TRoster;
class TPeerSender;
class TMessageRouter;
class TFileSendServer;
class TConversationModel;
class TChatService;
class TGroups;
struct TIdentity;
struct TMsgHeader;

// Group conversations: a message is broadcast with the GroupID and every
// client holding that live group keeps it; the others drop it. Stored unread
// and queued on the pending list (kind 2) until the group's conversation view
// is ready, then shown, its pictures fetched from the member who sent each
// message, and marked read. A window opens a conversation and shows its
// model; qor-peer and the tests do the same without one. Lives on the main
// thread.
class TGroupChat : public QObject {
    Q_OBJECT
public:
    // The own display name, the pending list and the renderer's folders come
    // from chat; new members are accepted through groups.
    TGroupChat(TDMOperate &store, TRoster &roster, TPeerSender &sender, const TIdentity &identity, TChatService &chat,
               TGroups &groups, QObject *parent = nullptr);
    ~TGroupChat() override;

    void registerHandlers(TMessageRouter &router);
    // Sent pictures are offered to the group's members on this server;
    // pictures are fetched from members' port peerFilePort. Null: neither.
    void setFileServer(TFileSendServer *server, quint16 peerFilePort);

    // A received message of a held group (the router's handler calls this).
    // In a ready view it is shown when the event loop next turns, with
    // whatever else arrived meanwhile.
    void ReceiveGroupChat(const TMsgHeader &header, const TFontBlock &font, const QString &sourceIp,
                          const QString &content);

    // A conversation held open by a window: the group leaves the pending
    // list. Null for a group not held or dropped.
    TConversationModel *OpenConversation(const QString &groupId);
    TConversationModel *conversation(const QString &groupId) const;
    void CloseConversation(const QString &groupId);
    // The view is ready: what arrives from now on is shown at once; the
    // unread rows are shown now.
    void setViewReady(const QString &groupId);
    bool isViewReady(const QString &groupId) const;
    // Appends the group's unread rows to its open conversation as from peers,
    // fetches their pictures and marks them read.
    void ShowUnread(const QString &groupId);

    enum class SendResult { Sent, Dropped, Empty, TooLong, UnknownGroup };
    // Stores the content as sent, shows it in the open conversation,
    // broadcasts it and puts the group first in the recent contacts. Nothing
    // is sent, stored or shown unless the result is Sent.
    SendResult SendChat(const QString &groupId, const TPreparedContent &content, const TFontBlock &font);
    // Plain text with typed emoticon tokens as they are (qor-peer, tests).
    SendResult SendText(const QString &groupId, const QString &content, const TFontBlock &font);

signals:
    // A message of a live group was stored (before it is shown or queued).
    void messageReceived(const QString &groupId, const QString &senderName, const QString &sourceIp,
                         const QString &content);
    // A message was shown in the group's ready conversation (the window flashes).
    void messageShown(const QString &groupId);

private:
    struct Conversation;
    Conversation *find(const QString &groupId) const;
    void offerPictures(const QString &groupId, const QStringList &files);

    TDMOperate &m_dm;
    TRoster &m_roster;
    TPeerSender &m_sender;
    const TIdentity &m_id;
    TChatService &m_chat;
    TGroups &m_groups;
    TFileSendServer *m_server = nullptr;
    quint16 m_peerFilePort = 21112;
    QHash<QString, Conversation *> m_open;
};

} // namespace qor
