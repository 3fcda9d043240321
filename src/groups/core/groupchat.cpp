// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/core/groupchat.h"

#include "common/clock.h"
#include "common/datafolders.h"
#include "common/gbk.h"
#include "common/messagetypes.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/core/picturefetcher.h"
#include "conversations/core/storedrows.h"
#include "conversations/core/unreadqueue.h"
#include "files/core/filesendserver.h"
#include "groups/core/groups.h"
#include "peers/core/identity.h"
#include "peers/core/messagerouter.h"
#include "peers/core/peerrecords.h"
#include "peers/core/peersender.h"
#include "peers/core/roster.h"
#include "store/dmoperate.h"
#include "transport/core/udpevents.h"

#include <QDateTime>

namespace qor {

// Per-group state of an open conversation. It is owned through m_open and freed by
// CloseConversation or the destructor.
struct TGroupChat::Conversation {
    std::unique_ptr<TConversationModel> model;
    std::unique_ptr<TPictureFetcher> pictures; // goes before the model it reports to
    bool viewReady = false;
    bool showQueued = false; // a burst is shown once, when the loop turns
};

TGroupChat::TGroupChat(TDMOperate &store, TRoster &roster, TPeerSender &sender, const TIdentity &identity,
                       TChatService &chat, TGroups &groups, QObject *parent)
    : QObject(parent), m_dm(store), m_roster(roster), m_sender(sender), m_id(identity), m_chat(chat), m_groups(groups)
{
}

TGroupChat::~TGroupChat()
{
    qDeleteAll(m_open);
}

void TGroupChat::registerHandlers(TMessageRouter &router)
{
    // The handler runs only for senders passing SenderRule::Known. A font block that does not
    // decode falls back to the default.
    router.registerHandler(mtGroupChat, SenderRule::Known, [this](const TMsgHeader &h, const TUdpMessage &m) {
        // One's own broadcast comes back: it is stored already.
        if (h.senderKey == m_id.macKey)
            return;
        const TFontBlock font = decodeFontBlock(m.fontBlock).value_or(TFontBlock::defaultBlock());
        ReceiveGroupChat(h, font, m.sourceIp, m.text);
    });
}

void TGroupChat::setFileServer(TFileSendServer *server, quint16 peerFilePort)
{
    m_server = server;
    m_peerFilePort = peerFilePort;
    // The fetchers of open conversations follow the new port. Clearing the server stops them, and
    // ShowUnread then appends rows without a fetcher.
    for (Conversation *c : std::as_const(m_open)) {
        c->pictures->setPeerFilePort(peerFilePort);
        if (!server)
            c->pictures->stop();
    }
}

TGroupChat::Conversation *TGroupChat::find(const QString &groupId) const
{
    return m_open.value(groupId, nullptr);
}

void TGroupChat::ReceiveGroupChat(const TMsgHeader &header, const TFontBlock &font, const QString &sourceIp,
                                  const QString &content)
{
    // extraKey carries the group id. A message with no id, or for an unknown or dropped group, is
    // neither stored nor queued.
    const QString &groupId = header.extraKey;
    const TGroupEntry *g = m_roster.group(groupId);
    if (groupId.isEmpty() || !g || g->dropped)
        return;
    // A sender not yet listed as a member is accepted with the card held here, and the message is
    // still processed.
    if (!m_roster.isMember(groupId, header.senderKey))
        m_groups.AcceptMemberCard(header.senderKey, g->card);
    g = m_roster.group(groupId); // accepting him may have replaced the card
    if (!g)
        return;
    const QString groupName = g->card.GroupName;
    // The source address is kept with the row: pictures are fetched only from there.
    m_dm.AddGroupMessage(header.senderName, sourceIp, groupName, groupId, EncodeStored(content), font, TDateTime::now(),
                         0, 0, 0);
    emit messageReceived(groupId, header.senderName, sourceIp, content);
    // With the view ready, the new row is shown by reading it back from the store. Otherwise it
    // goes to the unread queue and waits there.
    if (Conversation *c = find(groupId); c && c->viewReady) {
        // A burst of messages is read back, shown and marked read once.
        if (!c->showQueued) {
            c->showQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this, groupId] {
                    // The group is looked up again because the conversation may have been closed
                    // before the loop turned. The lambda holds only the id.
                    Conversation *open = find(groupId);
                    if (!open)
                        return;
                    open->showQueued = false;
                    ShowUnread(groupId);
                    emit messageShown(groupId);
                },
                Qt::QueuedConnection);
        }
    } else {
        m_chat.unread().QueueUnread(groupId, true, 2, groupName, content, header.senderName);
    }
    m_roster.AddRecentContact(groupId, groupName, true, false);
}

TConversationModel *TGroupChat::OpenConversation(const QString &groupId)
{
    const TGroupEntry *g = m_roster.group(groupId);
    if (!g || g->dropped)
        return nullptr;
    Conversation *c = find(groupId);
    // Reopening a group reuses its model and shows what arrived since. A new conversation shows
    // nothing until setViewReady.
    if (c) {
        ShowUnread(groupId);
    } else {
        c = new Conversation;
        c->model = std::make_unique<TConversationModel>(groupId);
        c->pictures = std::make_unique<TPictureFetcher>(*c->model, m_peerFilePort);
        m_open.insert(groupId, c);
    }
    // In both cases the group's entry in the unread queue is removed.
    m_chat.unread().remove(groupId);
    return c->model.get();
}

TConversationModel *TGroupChat::conversation(const QString &groupId) const
{
    const Conversation *c = find(groupId);
    return c ? c->model.get() : nullptr;
}

void TGroupChat::CloseConversation(const QString &groupId)
{
    // take() removes the entry and delete frees it. For an unknown id take() gives nullptr, which
    // delete ignores.
    delete m_open.take(groupId);
}

void TGroupChat::setViewReady(const QString &groupId)
{
    Conversation *c = find(groupId);
    // Only the first call for an open conversation acts, so a repeated call does not append the
    // unread rows twice.
    if (!c || c->viewReady)
        return;
    c->viewReady = true;
    // What was queued while the view loaded is shown now.
    m_chat.unread().remove(groupId);
    ShowUnread(groupId);
}

bool TGroupChat::isViewReady(const QString &groupId) const
{
    const Conversation *c = find(groupId);
    return c && c->viewReady;
}

void TGroupChat::ShowUnread(const QString &groupId)
{
    Conversation *c = find(groupId);
    if (!c || !c->viewReady)
        return;
    QList<TStoredMessage> stored;
    // Nothing is marked read when the fetch fails or finds no rows.
    if (!m_dm.GetUnreadGroupMessages(groupId, stored) || stored.isEmpty())
        return;
    // Each message's pictures come from the member who sent it.
    AppendStoredRows(*c->model, m_server ? c->pictures.get() : nullptr, m_chat.htmlContext(), stored, true);
    // Rows are marked read only after they are appended, so the next ShowUnread does not fetch
    // them again.
    m_dm.MarkGroupMessagesRead(groupId);
}

// Offered to each member's address rather than published to everyone: only
// those who hold the group receive the message naming the pictures.
void TGroupChat::offerPictures(const QString &groupId, const QStringList &files)
{
    const TGroupEntry *g = m_roster.group(groupId);
    if (!m_server || !g || files.isEmpty())
        return;
    // Each file is offered to each other member with a known address. Members missing from the
    // roster, or without an IP, are skipped, so two such members and three files make six offers.
    for (const QString &mac : g->members) {
        if (mac == m_id.macKey)
            continue;
        const TUserObject *u = m_roster.user(mac);
        if (!u || u->card.UserIP.isEmpty())
            continue;
        for (const QString &f : files)
            m_server->publications().offer(u->card.UserIP, f);
    }
}

TGroupChat::SendResult TGroupChat::SendChat(const QString &groupId, const TPreparedContent &content,
                                            const TFontBlock &font)
{
    const TGroupEntry *g = m_roster.group(groupId);
    if (!g)
        return SendResult::UnknownGroup;
    if (g->dropped)
        return SendResult::Dropped;
    // The limit counts the GBK bytes of the trimmed text, so a character that GBK encodes in two
    // bytes counts twice.
    if (toGbk(content.outgoing.trimmed()).size() > kMaxContentBytes)
        return SendResult::TooLong;
    if (content.outgoing.trimmed().isEmpty())
        return SendResult::Empty;
    const QString groupName = g->card.GroupName;
    const QString own = m_chat.ownName();
    const TDateTime now = TDateTime::now();
    // One's own message is stored here, before the broadcast. When the broadcast comes back, the
    // handler skips it because the sender key matches.
    m_dm.AddGroupMessage(own, m_id.localIp, groupName, groupId, EncodeStored(content.outgoing), font, now, 0, 1, 1);
    // Only a conversation that is already open gets the row appended directly. The stored copy is
    // not read back for it.
    if (Conversation *c = find(groupId)) {
        TConversationRow row;
        row.senderName = own;
        row.time = now;
        row.content = content.outgoing;
        row.font = font;
        row.render(m_chat.htmlContext(), true);
        c->model->append(row);
    }
    // Offers are made before the broadcast, so they exist by the time any member receives the
    // message that names the pictures.
    offerPictures(groupId, content.sentFiles);
    m_sender.broadcast(mtGroupChat, content.outgoing, QByteArray(), QByteArray(), encodeFontBlock(font), groupId);
    m_roster.AddRecentContact(groupId, groupName, true, false);
    return SendResult::Sent;
}

TGroupChat::SendResult TGroupChat::SendText(const QString &groupId, const QString &content, const TFontBlock &font)
{
    // The callback given here answers every number with an empty QString. The time is the clock's
    // current wall time.
    const TPreparedContent prepared = PrepareForSending(
        content, [](int) { return QString(); }, m_id.macKey, paths::sendFaceFolder(),
        QDateTime::fromMSecsSinceEpoch(clock().wallMs()));
    return SendChat(groupId, prepared, font);
}

} // namespace qor
