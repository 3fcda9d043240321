// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/fileoffers.h"

#include "common/gbk.h"
#include "common/messagetypes.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "conversations/core/unreadqueue.h"
#include "files/core/filesendclient.h"
#include "files/core/filesendserver.h"
#include "peers/core/identity.h"
#include "peers/core/messagerouter.h"
#include "peers/core/peerrecords.h"
#include "peers/core/peersender.h"
#include "peers/core/roster.h"
#include "store/dmoperate.h"
#include "transport/core/udpevents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace qor {

namespace {

// Font colour given to every notice this service stores in the conversation history.
constexpr qint32 kNoticeColour = 5526612; // gray 545454
const QString kName = QStringLiteral("*Name*:");
const QString kType = QStringLiteral("*Type*:");
const QString kPath = QStringLiteral("*Path*:");
const QString kEnd = QStringLiteral("*/*");
const QChar kBackslash(u'\\');

// Drops trailing backslashes and trailing slashes, keeping a lone "/", then takes what follows the
// last "/" or "\". For example, "C:\docs\a\" gives "a", "/home/u/dir/" gives "dir", and "/" gives
// an empty string.
QString lastComponent(QString path)
{
    while (path.endsWith(kBackslash) || (path.size() > 1 && path.endsWith(u'/')))
        path.chop(1);
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(kBackslash));
    return path.mid(cut + 1);
}

} // namespace

// These strings travel in offers and are compared verbatim by ParseOfferText, so they must match
// what peers send.
const QString TFileOffers::kFileType = QStringLiteral("文件");
const QString TFileOffers::kFolderType = QStringLiteral("目录");

TFileOffers::TFileOffers(TDMOperate &store, TRoster &roster, TPeerSender &sender, const TIdentity &identity,
                         TChatService &chat, QObject *parent)
    : QObject(parent), m_dm(store), m_roster(roster), m_sender(sender), m_id(identity), m_chat(chat)
{
}

TFileOffers::~TFileOffers() = default;

// Offers arriving are parsed into the peer's offer list, and refusals become notices; the refusal
// handler also receives the datagram's source address.
void TFileOffers::registerHandlers(TMessageRouter &router)
{
    router.registerHandler(mtFileOffer, SenderRule::Known,
                           [this](const TMsgHeader &h, const TUdpMessage &m) { ReceiveOffers(h, m.text); });
    router.registerHandler(mtFileRefuse, SenderRule::Known, [this](const TMsgHeader &h, const TUdpMessage &m) {
        ReceiveRefusal(h, m.text, m.sourceIp);
    });
}

// Any previous server's signals to this object are cut first, so its events no longer reach the
// handlers below. A null server also cancels each active receive, because startReceive refuses to
// start without one.
void TFileOffers::setFileServer(TFileSendServer *server, quint16 peerFilePort)
{
    if (m_server)
        disconnect(m_server, nullptr, this, nullptr);
    m_server = server;
    m_peerFilePort = peerFilePort;
    if (!server) {
        for (auto it = m_peers.begin(); it != m_peers.end(); ++it)
            if (it->client && it->client->active())
                it->client->Cancel();
        return;
    }
    // The sender's notices: only offered transfers (purpose 0) of colleagues on the roster.
    connect(server, &TFileSendServer::OnBegin, this,
            [this](const QString &path, const QString &ip, int port, qint64 total, int purpose, int) {
                // The fetching peer is found by its connecting address; fetches by addresses not
                // on the roster, or with a purpose other than 0, are not tracked.
                const auto card = m_roster.FindUserByIP(TPublications::normalisedAddress(ip));
                if (purpose != 0 || !card)
                    return;
                Sending s{card->UserMac, -1, total};
                s.transferId = m_transfers.begin(card->UserMac, lastComponent(path), TTransfersModel::Direction::Send);
                m_transfers.setSize(s.transferId, total);
                m_sending.insert(path + u'|' + ip + u':' + QString::number(port), s);
                notify(card->UserMac, card->UserName + QStringLiteral(" 开始接收‘") + path + QStringLiteral("’"),
                       Origin::Colleague);
                emit sendBegun(card->UserMac, path, total);
            });
    connect(server, &TFileSendServer::OnProgress, this,
            [this](const QString &path, const QString &ip, int port, qint64 sent, int purpose, int) {
                if (purpose != 0)
                    return;
                // Progress for a fetch that was never recorded at OnBegin is dropped.
                const auto it = m_sending.constFind(path + u'|' + ip + u':' + QString::number(port));
                if (it == m_sending.constEnd())
                    return;
                // The server reports every megabyte: passed on at the model's pace.
                if (!m_transfers.progress(it->transferId, sent))
                    return;
                const TTransfersModel::Row *r = m_transfers.find(it->transferId);
                emit sendProgress(it->mac, path, sent, it->total, r->rate, r->secondsLeft);
            });
    connect(server, &TFileSendServer::OnEnd, this,
            [this](const QString &path, const QString &ip, int port, int code, int purpose, int) {
                const auto card = m_roster.FindUserByIP(TPublications::normalisedAddress(ip));
                if (purpose != 0 || !card)
                    return;
                // take() removes the entry, so finished fetches do not accumulate in m_sending.
                const Sending s = m_sending.take(path + u'|' + ip + u':' + QString::number(port));
                m_transfers.end(s.transferId,
                                code == 1 ? TTransfersModel::State::Done : TTransfersModel::State::Failed);
                const QString quoted = QStringLiteral("‘") + path + QStringLiteral("’");
                QString text;
                // End codes: 1 done, 0 transfer error, -2 the file could not be opened, -1 the
                // file does not exist. Any other code gives a message without the path. Only 1
                // counts as Done in the transfers model.
                switch (code) {
                case 0:
                    text = quoted + QStringLiteral("传输出错，文件发送失败");
                    break;
                case 1:
                    text = quoted + QStringLiteral("文件发送完成");
                    break;
                case -2:
                    text = quoted + QStringLiteral("打开文件失败，文件发送失败");
                    break;
                case -1:
                    text = quoted + QStringLiteral("文件不存在，文件发送失败");
                    break;
                default:
                    text = QStringLiteral("未知错误，文件发送失败");
                }
                notify(card->UserMac, text, Origin::Colleague);
                emit sendEnded(card->UserMac, path, code);
            });
}

// Empty when mac is not on the roster.
QString TFileOffers::nameOf(const QString &mac) const
{
    const TUserObject *u = m_roster.user(mac);
    return u ? u->card.UserName : QString();
}

// Shown and stored in an open conversation. Otherwise stored: a colleague's
// doing is announced as unread, the user's own (an offer sent, a receive that
// ran on after its window closed) is kept as read so nobody blinks for it.
// A window still loading shows what is unread once it is ready.
void TFileOffers::notify(const QString &mac, const QString &text, Origin origin, const QString &unreadContent)
{
    // The signal goes out first, whatever becomes of the notice afterwards.
    emit notice(mac, text);
    // A ready view both shows and stores the notice itself, so nothing is stored here.
    if (m_chat.isViewReady(mac)) {
        m_chat.ShowNotice(mac, text, true);
        return;
    }
    // The conversation exists but its view is not ready yet; it will show what is stored as unread
    // once it loads.
    const bool opening = m_chat.conversation(mac) != nullptr;
    const bool announce = !opening && origin == Origin::Colleague;
    TFontBlock font = TFontBlock::defaultBlock();
    font.colour = kNoticeColour;
    // The flag is 0 when a loading window will show the notice or when it is announced as unread,
    // and 1 for the user's own notice with no window open.
    m_dm.AddUserMessage(m_chat.ownName(), m_id.localIp, nameOf(mac), mac, EncodeStored(NoticeText(text)), font,
                        TDateTime::now(), 0, opening || announce ? 0 : 1, 2);
    if (announce)
        m_chat.unread().QueueUnread(mac, true, 1, nameOf(mac), unreadContent.isEmpty() ? text : unreadContent);
}

// ---- sending side

TFileOffers::AddResult TFileOffers::CheckAdd(const QList<Item> &list, const QString &path, Item *added)
{
    // The length is counted in GBK bytes, so each Chinese character costs two. For example, 126
    // Chinese characters make 252 bytes, which is TooLong.
    if (toGbk(path).size() > kMaxPathBytes)
        return AddResult::TooLong;
    // A folder is held with a trailing backslash, so adding the same folder again matches the path
    // plus "\".
    for (const Item &i : list)
        if (i.path == path || i.path == path + kBackslash)
            return AddResult::Duplicate;
    // A regular file is accepted only if it can be opened for reading.
    const QFileInfo info(path);
    if (info.isFile()) {
        // Linux keeps no mandatory write locks: a file another program writes
        // is only refused when it cannot be read.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return AddResult::Unreadable;
        f.close();
        *added = {info.fileName(), kFileType, path};
        return AddResult::Added;
    }
    // Anything that is not a regular file takes the folder branch.
    QString folder = path;
    // Trailing slashes are stripped, keeping "/" itself, so that "/" or any filesystem root is
    // recognised and refused as WholeDisk.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (folder == QLatin1String("/") || QFileInfo(folder).isRoot())
        return AddResult::WholeDisk;
    *added = {lastComponent(folder), kFolderType, folder + kBackslash};
    return AddResult::Added;
}

TFileOffers::AddResult TFileOffers::AddToSendList(const QString &mac, const QString &path)
{
    // peer() creates the peer's entry if there is none yet.
    Peer &p = peer(mac);
    Item item;
    const AddResult r = CheckAdd(p.sendList, path, &item);
    if (r == AddResult::Added)
        p.sendList.append(item);
    return r;
}

void TFileOffers::RemoveFromSendList(const QString &mac, int row)
{
    // find() is used so that a row for an unknown peer creates no entry; rows out of range are
    // ignored.
    auto it = m_peers.find(mac);
    if (it != m_peers.end() && row >= 0 && row < it->sendList.size())
        it->sendList.removeAt(row);
}

QString TFileOffers::BuildOfferText(const QList<Item> &sendList)
{
    QString text;
    // The list is walked backwards, so the last row added is the first item in the text. An empty
    // list gives an empty string.
    for (qsizetype i = sendList.size() - 1; i >= 0; --i) {
        const Item &it = sendList.at(i);
        text += kName + it.caption + kType + it.type + kPath + it.path + kEnd;
    }
    return text;
}

TFileOffers::OfferResult TFileOffers::SendOffers(const QString &mac)
{
    // value() reads the list without creating an entry. The list is cleared only once the offer
    // has really been sent.
    const OfferResult r = OfferTo(mac, m_peers.value(mac).sendList);
    if (r == OfferResult::Sent)
        peer(mac).sendList.clear();
    return r;
}

TFileOffers::OfferResult TFileOffers::OfferTo(const QString &mac, const QList<Item> &items)
{
    const TUserObject *u = m_roster.user(mac);
    if (!u)
        return OfferResult::UnknownPeer;
    if (!u->online)
        return OfferResult::Offline;
    const QString text = BuildOfferText(items);
    // An empty item list yields empty text and ends here as Nothing.
    if (text.trimmed().isEmpty())
        return OfferResult::Nothing;
    const QString ip = u->card.UserIP;
    const QString name = u->card.UserName;
    // Only the peer offered to may fetch; a folder's whole tree goes with it.
    if (m_server)
        for (const Item &i : items)
            m_server->publications().offer(ip, i.type == kFolderType ? i.path.chopped(1) : i.path);
    m_sender.send(mtFileOffer, ip, mac, text);
    // The count is the number of items offered. The notice takes the default Own origin, so it is
    // never announced as unread.
    notify(mac, QStringLiteral("你给 ") + name + QStringLiteral(" 发送了") + QString::number(items.size()) +
                    QStringLiteral("个文件(夹) "));
    return OfferResult::Sent;
}

// ---- receiving side

QList<TFileOffers::Item> TFileOffers::ParseOfferText(const QString &text)
{
    // Records are read from the start of the text. Parsing stops at text that does not begin with
    // *Name*:, at a record missing a later marker, or once kMaxOffers items are accepted.
    QList<Item> items;
    qsizetype at = 0;
    while (at < text.size() && items.size() < kMaxOffers) {
        // A view of the remainder avoids copying the rest of the text for each record.
        if (!QStringView(text).mid(at).startsWith(kName))
            break;
        const qsizetype type = text.indexOf(kType, at + kName.size());
        const qsizetype path = type < 0 ? -1 : text.indexOf(kPath, type + kType.size());
        const qsizetype end = path < 0 ? -1 : text.indexOf(kEnd, path + kPath.size());
        if (end < 0)
            break;
        Item it;
        it.caption = text.mid(at + kName.size(), type - at - kName.size());
        it.type = text.mid(type + kType.size(), path - type - kType.size());
        it.path = text.mid(path + kPath.size(), end - path - kPath.size());
        at = end + kEnd.size();
        // A file's path must not end in a backslash and a folder's must. The caption must be
        // 1..kMaxCaption characters and the path 2..kMaxRemotePath characters.
        const bool kindOk = (it.type == kFileType && !it.path.endsWith(kBackslash)) ||
                            (it.type == kFolderType && it.path.endsWith(kBackslash));
        if (!kindOk || it.caption.isEmpty() || it.caption.size() > kMaxCaption || it.path.size() < 2 ||
            it.path.size() > kMaxRemotePath)
            continue;
        items.append(it);
    }
    return items;
}

void TFileOffers::ReceiveOffers(const TMsgHeader &header, const QString &text)
{
    const QString &mac = header.senderKey;
    if (!m_roster.user(mac))
        return;
    // Senders that are not on the roster were already dropped above; a text with no valid item
    // changes nothing.
    const QList<Item> items = ParseOfferText(text);
    if (items.isEmpty())
        return;
    Peer &p = peer(mac);
    // Offers beyond kMaxOffers held for this peer are dropped. The notice still counts every
    // parsed item.
    for (const Item &i : items)
        if (p.offers.size() < kMaxOffers)
            p.offers.append(i);
    // The peer's offer and received lists are written to its roster entry.
    keepInRoster(mac);
    // The chat window opens first, so the notice lands in it rather than in a pop-up.
    emit offersArrived(mac, int(items.size()));
    notify(mac,
           header.senderName + QStringLiteral(" 给你发了 ") + QString::number(items.size()) +
               QStringLiteral(" 个文件（夹）"),
           Origin::Colleague);
    emit offersChanged(mac);
}

QString TFileOffers::PlainName(const QString &caption)
{
    // The caption is reduced to its last component and trimmed. For example, "..\..\x" gives "x".
    // Empty, ".", ".." and names holding a NUL give an empty result, which a chooser reads as "no
    // target".
    const QString name = lastComponent(caption).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return QString();
    return name;
}

TFileSendClient *TFileOffers::clientFor(const QString &mac)
{
    // One client per peer is created on first use and kept in its Peer entry. The handlers capture
    // mac and look the peer up again on each signal instead of holding a reference into the hash.
    Peer &p = peer(mac);
    if (!p.client) {
        p.client = std::make_shared<TFileSendClient>();
        TFileSendClient *c = p.client.get();
        connect(c, &TFileSendClient::OnBegin, this,
                [this, mac](const QString &, const QString &, qint64 total, int, int) {
                    Peer &q = peer(mac);
                    q.total = total;
                    m_transfers.setSize(q.transferId, total);
                    emit receiveBegun(mac, q.recvName, q.target, total);
                });
        connect(c, &TFileSendClient::OnProgress, this,
                [this, mac](const QString &, const QString &, qint64 got, int, int) {
                    Peer &q = peer(mac);
                    m_transfers.progress(q.transferId, got);
                    const TTransfersModel::Row *r = m_transfers.find(q.transferId);
                    // Without a model row the rate is 0 and the time left -1, which means unknown.
                    emit receiveProgress(mac, q.recvName, got, q.total, r ? r->rate : 0, r ? r->secondsLeft : -1);
                });
        // Queued: the next download of a batch starts after the client has finished this one.
        connect(
            c, &TFileSendClient::OnEnd, this,
            [this, mac](const QString &, const QString &, int code, int, int) { onEnd(mac, code); },
            Qt::QueuedConnection);
    }
    return p.client.get();
}

bool TFileOffers::receiving(const QString &mac) const
{
    const auto it = m_peers.constFind(mac);
    // This does not create an entry. It is true only while the peer's client reports an active
    // transfer.
    return it != m_peers.constEnd() && it->client && it->client->active();
}

bool TFileOffers::startReceive(const QString &mac, int row, const QString &target)
{
    const TUserObject *u = m_roster.user(mac);
    // The peer entry is created before the checks below run.
    Peer &p = peer(mac);
    if (!u || !m_server || row < 0 || row >= p.offers.size() || target.isEmpty() || receiving(mac))
        return false;
    const Item it = p.offers.at(row);
    QString local = target;
    // A folder target is stripped of trailing slashes and created with its parents. A file target
    // is used as given.
    if (it.type == kFolderType) {
        while (local.size() > 1 && local.endsWith(u'/'))
            local.chop(1);
        if (!QDir().mkpath(local))
            return false;
    }
    TFileSendClient *c = clientFor(mac);
    // A session bound to one address asks from it: that is where offers to it are published.
    TFileSendClient::Options o = c->options();
    const QHostAddress bound = m_server->bindAddress();
    // A wildcard bind gives a null address, leaving the client's local address unset; a specific
    // bind is reused.
    o.localAddress = bound == QHostAddress::Any || bound == QHostAddress::AnyIPv4 ? QHostAddress() : bound;
    c->setOptions(o);
    // The name, target and total are set before Start, since the client's signal handlers read
    // them from the peer.
    p.recvName = it.caption;
    p.target = local;
    p.total = 0;
    notify(mac, QStringLiteral("开始接收文件‘") + it.caption + QStringLiteral("’"));
    // The address on the roster, never one named in the offer.
    if (!c->Start(u->card.UserIP, m_peerFilePort, it.path, local, 0, 0))
        return false;
    // A transfers-model row is opened only after Start succeeded.
    p.transferId = m_transfers.begin(mac, it.caption, TTransfersModel::Direction::Receive);
    emit offersChanged(mac); // now receiving
    return true;
}

bool TFileOffers::Receive(const QString &mac, int row, const QString &localTarget)
{
    if (receiving(mac))
        return false;
    // Clearing batch makes onEnd stop after this single receive.
    peer(mac).batch = false;
    return startReceive(mac, row, localTarget);
}

bool TFileOffers::ReceiveAll(const QString &mac, TargetChooser chooser)
{
    if (receiving(mac) || !chooser)
        return false;
    Peer &p = peer(mac);
    if (p.offers.isEmpty())
        return false;
    p.batch = true;
    p.chooser = std::move(chooser);
    // batchRow starts one past the last row, since continueBatch decrements it first. With 3
    // offers it goes from 3 to row 2.
    p.batchRow = int(p.offers.size());
    continueBatch(mac);
    return true;
}

bool TFileOffers::ReceiveAll(const QString &mac, const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // Offers whose caption has no plain name get an empty target, which ends the batch at that
    // offer.
    return ReceiveAll(mac, [folder](const Item &it) {
        const QString name = PlainName(it.caption);
        return name.isEmpty() ? QString() : QDir(folder).filePath(name);
    });
}

bool TFileOffers::batchRunning(const QString &mac) const
{
    const auto it = m_peers.constFind(mac);
    return it != m_peers.constEnd() && it->batch;
}

void TFileOffers::continueBatch(const QString &mac)
{
    Peer &p = peer(mac);
    // The min() follows offers removed in the meantime. With offers [A,B,C], row 2 fetches C. C is
    // removed on success, leaving [A,B], and min(1, 1) gives row 1, which fetches B.
    p.batchRow = std::min(p.batchRow - 1, int(p.offers.size()) - 1);
    if (!p.batch || p.batchRow < 0) {
        p.batch = false;
        p.chooser = nullptr;
        return;
    }
    // The chooser may ask the user (a modal dialog): look the row up again after it.
    const Item it = p.offers.at(p.batchRow);
    const QString target = p.chooser(it);
    // The peer is fetched again, and the item found by value, because the chooser may have run an
    // event loop that changed the offers. The batch also stops if it was cancelled while the
    // chooser ran.
    Peer &q = peer(mac);
    const int row = int(q.offers.indexOf(it));
    if (!q.batch || target.isEmpty() || row < 0 || !startReceive(mac, row, target)) {
        q.batch = false;
        q.chooser = nullptr;
        emit offersChanged(mac);
    }
}

void TFileOffers::onEnd(const QString &mac, int code)
{
    // This runs queued after the client's end signal, for every receive started through clientFor.
    Peer &p = peer(mac);
    const QString quoted = QStringLiteral("‘") + p.recvName + QStringLiteral("’");
    switch (code) {
    case 1: {
        // The offer is removed by caption, not by row, because rows may have shifted during the
        // transfer. Only the first match is removed.
        for (qsizetype i = 0; i < p.offers.size(); ++i) {
            if (p.offers.at(i).caption == p.recvName) {
                p.offers.removeAt(i);
                break;
            }
        }
        p.received.append(p.target);
        keepInRoster(mac);
        notify(mac, quoted + QStringLiteral("接收完成，保存于‘") + p.target + QStringLiteral("’"));
        break;
    }
    case 0:
        notify(mac, quoted + QStringLiteral("接收失败"));
        break;
    case 2:
        notify(mac, quoted + QStringLiteral("取消接收"));
        break;
    default:
        notify(mac, quoted + QStringLiteral("未知异常"));
    }
    m_transfers.end(p.transferId, code == 1   ? TTransfersModel::State::Done
                                  : code == 2 ? TTransfersModel::State::Cancelled
                                              : TTransfersModel::State::Failed);
    p.transferId = -1;
    emit receiveEnded(mac, p.recvName, p.target, code);
    emit offersChanged(mac);
    // Only a success continues a batch; a failure, cancel or unknown code ends it.
    if (code == 1 && p.batch) {
        continueBatch(mac);
    } else {
        p.batch = false;
        p.chooser = nullptr;
    }
}

bool TFileOffers::Refuse(const QString &mac, int row)
{
    const TUserObject *u = m_roster.user(mac);
    Peer &p = peer(mac);
    if (!u || receiving(mac) || row < 0 || row >= p.offers.size())
        return false;
    // The refused caption is sent as the whole refusal text.
    const QString caption = p.offers.takeAt(row).caption;
    m_sender.send(mtFileRefuse, u->card.UserIP, mac, caption);
    keepInRoster(mac);
    notify(mac, QStringLiteral("你拒绝‘") + caption + QStringLiteral("’文件（夹）的接收"));
    emit offersChanged(mac);
    return true;
}

bool TFileOffers::RefuseAll(const QString &mac)
{
    const TUserObject *u = m_roster.user(mac);
    Peer &p = peer(mac);
    if (!u || receiving(mac) || p.offers.isEmpty())
        return false;
    QStringList captions;
    for (const Item &i : std::as_const(p.offers))
        captions << i.caption;
    p.offers.clear();
    // All captions go in one message, joined with "、".
    m_sender.send(mtFileRefuse, u->card.UserIP, mac, captions.join(QStringLiteral("、")));
    keepInRoster(mac);
    notify(mac, QStringLiteral("你拒绝接收所有文件（夹）"));
    emit offersChanged(mac);
    return true;
}

bool TFileOffers::Interrupt(const QString &mac, bool notice)
{
    if (!receiving(mac))
        return false;
    Peer &p = peer(mac);
    // The batch is cleared before Cancel, so the end report cannot start another row.
    p.batch = false;
    p.chooser = nullptr;
    p.client->Cancel();
    if (notice)
        notify(mac, QStringLiteral("你中断接收 ") + nameOf(mac) + QStringLiteral(" 发的文件（夹）"));
    return true;
}

void TFileOffers::ClearReceived(const QString &mac)
{
    const auto it = m_peers.find(mac);
    if (it == m_peers.end() || it->received.isEmpty())
        return;
    it->received.clear();
    keepInRoster(mac);
    emit offersChanged(mac);
}

void TFileOffers::ReceiveRefusal(const TMsgHeader &header, const QString &text, const QString &sourceIp)
{
    const QString &mac = header.senderKey;
    if (!m_roster.user(mac))
        return;
    // Bounded: the refused names are only shown.
    const QString refusedNames = text.left(kMaxOffers * kMaxCaption);
    const QString n = header.senderName + QStringLiteral(" 取消接收文件 ‘") + refusedNames + QStringLiteral("’");
    Q_UNUSED(sourceIp)
    notify(mac, n, Origin::Colleague, refusedNames);
    emit refused(mac, refusedNames);
}

// ---- kept in the roster entry

QString TFileOffers::EncodeList(const QList<Item> &items)
{
    // For example, path "/a/b\" of type 目录 is written as "/a/b\"|"目录"| with each field in quotes.
    // The caption is not stored; DecodeList rebuilds it from the path.
    QString out;
    for (const Item &i : items)
        out += u'"' + i.path + QStringLiteral("\"|\"") + i.type + QStringLiteral("\"|");
    return out;
}

QList<TFileOffers::Item> TFileOffers::DecodeList(const QString &text)
{
    QStringList fields;
    QString cur;
    bool quoted = false;
    // A quote toggles quoting and is not kept; a "|" outside quotes ends a field. For example,
    // "/x/a.txt"|"文件"| splits into "/x/a.txt" and "文件".
    for (const QChar ch : text) {
        if (ch == u'"')
            quoted = !quoted;
        else if (ch == u'|' && !quoted)
            fields << std::exchange(cur, QString());
        else
            cur += ch;
    }
    if (!cur.isEmpty())
        fields << cur;
    QList<Item> items;
    // Fields are taken as path–type pairs, and a lone trailing field is dropped. Each caption is
    // the last component of its path.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        Item it;
        it.path = fields.at(i);
        it.type = fields.at(i + 1);
        it.caption = lastComponent(it.path);
        items.append(it);
    }
    return items;
}

void TFileOffers::keepInRoster(const QString &mac)
{
    const Peer &p = peer(mac);
    QList<Item> received;
    // A received path is typed by what is on disk now: a regular file counts as 文件, anything else
    // as 目录.
    for (const QString &path : p.received)
        received.append({lastComponent(path), QFileInfo(path).isFile() ? kFileType : kFolderType, path});
    // The offers and the received list are always written together.
    m_roster.setFileLists(mac, EncodeList(p.offers), EncodeList(received));
}

} // namespace qor
