// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/chatservice.h"

#include "common/clock.h"
#include "common/datafolders.h"
#include "common/gbk.h"
#include "common/messagetypes.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/core/picturefetcher.h"
#include "conversations/core/storedrows.h"
#include "conversations/core/unreadqueue.h"
#include "files/core/filesendserver.h"
#include "peers/core/identity.h"
#include "peers/core/messagerouter.h"
#include "peers/core/peerrecords.h"
#include "peers/core/peersender.h"
#include "peers/core/roster.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "transport/core/udpevents.h"

namespace qor {

namespace {

// Equal red, green and blue bytes, so the low-byte-red order of TFontBlock::colour leaves the
// shade unchanged.
constexpr qint32 kNoticeColour = 5526612; // gray 545454

} // namespace

// One per open peer key; m_open holds raw pointers to these, freed by CloseConversation or the
// destructor.
struct TChatService::Conversation {
    std::unique_ptr<TConversationModel> model;
    std::unique_ptr<TPictureFetcher> pictures; // goes before the model it reports to
    // Until set, chats from this peer are queued as unread and stored notices wait in
    // pendingNotice instead of being shown.
    bool viewReady = false;
    // A notice is written to the store only when setViewReady shows it, so one replaced here is
    // never stored.
    QString pendingNotice;
};

// Only m_unread is created here; store, roster, sender and identity are borrowed references and
// must outlive the service.
TChatService::TChatService(TDMOperate &store, TRoster &roster, TPeerSender &sender, const TIdentity &identity,
                           QObject *parent)
    : QObject(parent), m_dm(store), m_roster(roster), m_sender(sender), m_id(identity),
      m_unread(std::make_unique<TUnreadQueue>(roster))
{
}

TChatService::~TChatService()
{
    qDeleteAll(m_open);
}

void TChatService::registerHandlers(TMessageRouter &router)
{
    // An undecodable font block falls back to the default font rather than dropping the chat; the
    // sender enters recent contacts even when ReceiveChat stops early.
    router.registerHandler(mtChat, SenderRule::Known, [this](const TMsgHeader &h, const TUdpMessage &m) {
        const TFontBlock font = decodeFontBlock(m.fontBlock).value_or(TFontBlock::defaultBlock());
        ReceiveChat(h, font, m.sourceIp, m.text);
        m_roster.AddRecentContact(h.senderKey, h.senderName, false, false);
    });
    router.registerHandler(mtShake, SenderRule::Known,
                           [this](const TMsgHeader &h, const TUdpMessage &) { ReceiveShake(h); });
}

void TChatService::setFileServer(TFileSendServer *server, quint16 peerFilePort)
{
    m_server = server;
    m_peerFilePort = peerFilePort;
    // Open conversations follow the new port; with a null server their fetches stop, and
    // ShowUnread passes them no fetcher from then on.
    for (Conversation *c : std::as_const(m_open)) {
        c->pictures->setPeerFilePort(peerFilePort);
        if (!server)
            c->pictures->stop();
    }
}

QString TChatService::ownName() const
{
    // The host name stands in until the roster has the own card.
    return m_roster.hasOwnCard() ? m_roster.ownCard().UserName : m_id.hostName;
}

TChatService::Conversation *TChatService::find(const QString &mac) const
{
    // A null default, so an unknown key gives null without inserting an entry.
    return m_open.value(mac, nullptr);
}

void TChatService::ReceiveChat(const TMsgHeader &header, const TFontBlock &font, const QString &sourceIp,
                               const QString &content)
{
    // The row is stored before the roster check, so a chat from an unknown key stays in history
    // but is neither signalled nor shown.
    const QString &mac = header.senderKey;
    // The source address is kept with the row: pictures are fetched only from there.
    m_dm.AddUserMessage(header.senderName, sourceIp, ownName(), mac, EncodeStored(content), font, TDateTime::now(), 0,
                        0, 0);
    if (!m_roster.user(mac))
        return;
    emit chatReceived(mac, header.senderName, sourceIp, content);
    // A ready view gets the row just stored through ShowUnread, which reads it back as unread and
    // marks it read.
    if (isViewReady(mac)) {
        ShowUnread(mac);
        emit chatShown(mac);
    } else {
        m_unread->QueueUnread(mac, true, 1, header.senderName, content);
    }
}

void TChatService::ReceiveShake(const TMsgHeader &header)
{
    // OpenConversation returns null for a sender not in the roster, so such shakes are ignored, as
    // are all shakes while S_IsShake is off.
    if (!SysInfo.S_IsShake || !OpenConversation(header.senderKey))
        return;
    ShowNotice(header.senderKey, header.senderName + QStringLiteral(" 给你发了闪屏振动"), true);
    emit shakeArrived(header.senderKey);
}

void TChatService::ReportDeliveryFailure(const QString &peerKey, const QString &text, const QByteArray &header)
{
    const TUserObject *u = m_roster.user(peerKey);
    if (!u)
        return;
    // A header that does not decode is taken as a chat; any type other than chat or file offer
    // gives no notice.
    const std::optional<TMsgHeader> h = decodeMsgHeader(header);
    const quint16 type = h ? h->type : quint16(mtChat);
    if (type != mtChat && type != mtFileOffer)
        return;
    const QString name = u->card.UserName;
    const QString notice = type == mtFileOffer ? QStringLiteral("你刚刚给 ") + name + QStringLiteral(" 发送文件失败！")
                                               : QStringLiteral("你刚刚给 ") + name + QStringLiteral(" 发送消息:") +
                                                     SummariseContent(text) + QStringLiteral(" 失败！");
    // The row is stored here, so ShowNotice is called with store false and shows it through
    // ShowUnread without writing it twice.
    m_dm.AddUserMessage(ownName(), m_id.localIp, name, peerKey, EncodeStored(QStringLiteral("消息：") + notice),
                        TFontBlock::defaultBlock(), TDateTime::now(), 0, 0, 2);
    if (isViewReady(peerKey))
        ShowNotice(peerKey, notice, false);
    else
        m_unread->QueueUnread(peerKey, true, 1, name, text);
    emit deliveryFailed(peerKey, notice);
}

TConversationModel *TChatService::OpenConversation(const QString &mac)
{
    if (!m_roster.user(mac))
        return nullptr;
    Conversation *c = find(mac);
    if (c) {
        // A conversation already open gets the rows that arrived since; a new one shows nothing
        // until setViewReady.
        ShowUnread(mac);
    } else {
        c = new Conversation;
        c->model = std::make_unique<TConversationModel>(mac);
        c->pictures = std::make_unique<TPictureFetcher>(*c->model, m_peerFilePort);
        m_open.insert(mac, c);
    }
    m_unread->remove(mac); // stops the head blinking too
    return c->model.get();
}

TConversationModel *TChatService::conversation(const QString &mac) const
{
    const Conversation *c = find(mac);
    return c ? c->model.get() : nullptr;
}

void TChatService::CloseConversation(const QString &mac)
{
    // take removes and returns the pointer, null for an unknown key, and deleting null does
    // nothing.
    delete m_open.take(mac);
}

void TChatService::setViewReady(const QString &mac)
{
    Conversation *c = find(mac);
    if (!c || c->viewReady)
        return;
    c->viewReady = true;
    // What was queued while the view loaded is shown now.
    m_unread->remove(mac);
    // exchange empties pendingNotice so it is shown only once; viewReady is already set, so
    // ShowNotice stores it now and shows it.
    const QString notice = std::exchange(c->pendingNotice, QString());
    if (!notice.isEmpty())
        ShowNotice(mac, notice, true);
    ShowUnread(mac);
}

bool TChatService::isViewReady(const QString &mac) const
{
    const Conversation *c = find(mac);
    return c && c->viewReady;
}

void TChatService::ShowUnread(const QString &mac)
{
    Conversation *c = find(mac);
    if (!c || !c->viewReady)
        return;
    QList<TStoredMessage> stored;
    // When the read fails or finds nothing, nothing is appended and nothing is marked read.
    if (!m_dm.GetUnreadUserMessages(mac, stored) || stored.isEmpty())
        return;
    // The fetcher is passed only while a file server is set; rows are marked read only after they
    // are appended.
    AppendStoredRows(*c->model, m_server ? c->pictures.get() : nullptr, m_html, stored, false);
    m_dm.MarkUserMessagesRead(mac);
}

void TChatService::ShowNotice(const QString &mac, const QString &text, bool store)
{
    Conversation *c = find(mac);
    if (!c)
        return;
    if (!c->viewReady) {
        // Without the store flag the row is already written; ShowUnread shows it once the view is ready.
        if (store)
            c->pendingNotice = text;
        return;
    }
    // Stored notices use the gray font, with an empty receiver name once the peer has left the
    // roster.
    if (store) {
        const TUserObject *u = m_roster.user(mac);
        TFontBlock font = TFontBlock::defaultBlock();
        font.colour = kNoticeColour;
        m_dm.AddUserMessage(ownName(), m_id.localIp, u ? u->card.UserName : QString(), mac,
                            EncodeStored(NoticeText(text)), font, TDateTime::now(), 0, 0, 2);
    }
    // Shows this notice, or a row the caller stored, through the unread path.
    ShowUnread(mac);
}

TChatService::SendResult TChatService::SendChat(const QString &mac, const TPreparedContent &content,
                                                const TFontBlock &font)
{
    return sendChat(mac, content, font, true);
}

TChatService::SendResult TChatService::SendChatAnyLength(const QString &mac, const TPreparedContent &content,
                                                         const TFontBlock &font)
{
    return sendChat(mac, content, font, false);
}

TChatService::SendResult TChatService::sendChat(const QString &mac, const TPreparedContent &content,
                                                const TFontBlock &font, bool limited)
{
    const TUserObject *u = m_roster.user(mac);
    if (!u)
        return SendResult::UnknownPeer;
    if (!u->online)
        return SendResult::Offline;
    // The limit counts GBK bytes of the trimmed text, where a Chinese character takes two bytes.
    if (limited && toGbk(content.outgoing.trimmed()).size() > kMaxContentBytes)
        return SendResult::TooLong;
    // Empty only when both the outgoing text and the relay text are blank after trimming.
    if (content.outgoing.trimmed().isEmpty() && content.relay.trimmed().isEmpty())
        return SendResult::Empty;
    const TUserCard peer = u->card;
    const TDateTime now = TDateTime::now();
    m_dm.AddUserMessage(ownName(), m_id.localIp, peer.UserName, mac, EncodeStored(content.outgoing), font, now, 0, 1,
                        1);
    // The own row is appended directly rather than read back as unread, so it shows even before
    // the view is ready.
    if (Conversation *c = find(mac)) {
        TConversationRow row;
        row.senderName = ownName();
        row.time = now;
        row.content = content.outgoing;
        row.font = font;
        row.render(m_html, true);
        c->model->append(row);
    }
    // Only this peer may fetch the pictures of this message.
    if (m_server)
        for (const QString &f : content.sentFiles)
            m_server->publications().offer(peer.UserIP, f);
    // A peer on another network is reached through the rendezvous server.
    if (!m_serverRoute || !m_serverRoute(peer, content.outgoing))
        m_sender.send(mtChat, peer.UserIP, mac, content.outgoing, QByteArray(), QByteArray(), encodeFontBlock(font));
    // Reached only after every check passed and the chat was handed on; refused sends leave recent
    // contacts unchanged.
    m_roster.AddRecentContact(mac, peer.UserName, false, false);
    return SendResult::Sent;
}

TChatService::SendResult TChatService::SendText(const QString &mac, const QString &content, const TFontBlock &font)
{
    const TPreparedContent prepared = PrepareForSending(
        content, [](int) { return QString(); }, m_id.macKey, paths::sendFaceFolder(),
        QDateTime::fromMSecsSinceEpoch(clock().wallMs()));
    return SendChat(mac, prepared, font);
}

TChatService::ShakeResult TChatService::SendShake(const QString &mac)
{
    const TUserObject *u = m_roster.user(mac);
    if (!u)
        return ShakeResult::UnknownPeer;
    if (!u->online)
        return ShakeResult::Offline;
    // Expired locks are pruned first: a shake at 1000 ms locks until 3000 ms, and at 3000 ms the
    // entry ends <= now, is removed, and the shake passes.
    const qint64 now = clock().steadyMs();
    m_shakeLock.removeIf([now](const auto &it) { return it.value() <= now; });
    if (m_shakeLock.contains(mac))
        return ShakeResult::Locked;
    m_shakeLock.insert(mac, now + kShakeLockMs);
    const QString name = u->card.UserName;
    m_sender.send(mtShake, u->card.UserIP, mac, QString());
    // A shake is sent from its conversation, where its notice shows.
    OpenConversation(mac);
    // The conversation was just opened, so the notice either shows now or waits in pendingNotice
    // until setViewReady.
    ShowNotice(mac, QStringLiteral("你给 ") + name + QStringLiteral(" 发送了一个闪屏振动"), true);
    return ShakeResult::Sent;
}

TChatService::ShakeResult TChatService::SendShakeUnlocked(const QString &mac)
{
    const TUserObject *u = m_roster.user(mac);
    if (!u)
        return ShakeResult::UnknownPeer;
    if (!u->online)
        return ShakeResult::Offline;
    const QString name = u->card.UserName;
    m_sender.send(mtShake, u->card.UserIP, mac, QString());
    const QString text = QStringLiteral("你给 ") + name + QStringLiteral(" 发送了一个闪屏振动");
    // A ready view stores and shows the notice through ShowNotice; this path never opens the
    // conversation.
    if (isViewReady(mac)) {
        ShowNotice(mac, text, true);
        return ShakeResult::Sent;
    }
    // Like a sent chat, history of the conversation without announcing it as unread.
    TFontBlock font = TFontBlock::defaultBlock();
    font.colour = kNoticeColour;
    // Same gray notice form as ShowNotice stores, but written directly and neither shown nor
    // queued.
    m_dm.AddUserMessage(ownName(), m_id.localIp, name, mac, EncodeStored(NoticeText(text)), font, TDateTime::now(), 0,
                        1, 2);
    return ShakeResult::Sent;
}

} // namespace qor
