// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversations/core/transfersmodel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace qor {

class TDMOperate;
class TRoster;
class TPeerSender;
class TMessageRouter;
class TFileSendServer;
class TFileSendClient;
class TChatService;
struct TIdentity;
struct TMsgHeader;

// Files and folders offered between colleagues in one-to-one conversations:
// the send list, offers sent and arriving, receiving them one at a time,
// refusals and interruptions, and the notices of each step. What a peer
// offers is bounded and never chooses a local path. Lives on the main thread.
class TFileOffers : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPathBytes = 250;   // in GBK, of a path added to the send list
    static constexpr int kMaxOffers = 200;      // offers held per peer
    static constexpr int kMaxCaption = 260;     // characters of an offered name
    static constexpr int kMaxRemotePath = 2048; // characters of an offered path
    static const QString kFileType;             // "文件"
    static const QString kFolderType;           // "目录"

    struct Item {
        QString caption;
        QString type; // kFileType or kFolderType
        QString path; // a folder's ends in "\"
        bool operator==(const Item &) const = default;
    };

    enum class AddResult { Added, Duplicate, TooLong, Unreadable, WholeDisk };
    enum class OfferResult { Sent, Nothing, Offline, UnknownPeer };

    TFileOffers(TDMOperate &store, TRoster &roster, TPeerSender &sender, const TIdentity &identity, TChatService &chat,
                QObject *parent = nullptr);
    ~TFileOffers() override;

    void registerHandlers(TMessageRouter &router);
    // Offers are published on this server and its events noted; fetched from
    // peers' port peerFilePort. Null: nothing can be offered or received.
    void setFileServer(TFileSendServer *server, quint16 peerFilePort);

    // Sending side.
    // The add rule: checks path against list; on Added, *added is its row.
    static AddResult CheckAdd(const QList<Item> &list, const QString &path, Item *added);
    AddResult AddToSendList(const QString &mac, const QString &path);
    QList<Item> sendList(const QString &mac) const { return m_peers.value(mac).sendList; }
    void RemoveFromSendList(const QString &mac, int row);
    // The offer text of the send list, last row first.
    static QString BuildOfferText(const QList<Item> &sendList);
    static QList<Item> ParseOfferText(const QString &text);
    // Offers the send list to mac (published for its address only) and clears it.
    OfferResult SendOffers(const QString &mac);
    // Offers items to mac (published for its address only), noting it in the conversation.
    OfferResult OfferTo(const QString &mac, const QList<Item> &items);

    // Receiving side.
    QList<Item> offers(const QString &mac) const { return m_peers.value(mac).offers; }
    QStringList receivedFiles(const QString &mac) const { return m_peers.value(mac).received; }
    bool receiving(const QString &mac) const;
    // Fetches offer row into localTarget (a file, or the folder to write into).
    bool Receive(const QString &mac, int row, const QString &localTarget);
    // Fetches every offer, last row first, each into the target chooser gives
    // for it (asked when its turn comes); an empty target ends the batch.
    using TargetChooser = std::function<QString(const Item &)>;
    bool ReceiveAll(const QString &mac, TargetChooser chooser);
    // The same into folder, each under its plain name.
    bool ReceiveAll(const QString &mac, const QString &folder);
    // A receive-all batch of mac is under way.
    bool batchRunning(const QString &mac) const;
    bool Refuse(const QString &mac, int row);
    bool RefuseAll(const QString &mac);
    // Cancels the running receive and any batch; notice says so in the conversation.
    bool Interrupt(const QString &mac, bool notice = true);
    // Forgets the received list (the panel closed).
    void ClearReceived(const QString &mac);

    // The roster strings: "path"|"type"| per row.
    static QString EncodeList(const QList<Item> &items);
    static QList<Item> DecodeList(const QString &text);
    // A name usable inside a local folder, or empty.
    static QString PlainName(const QString &caption);

    TTransfersModel &transfers() { return m_transfers; }

    // Incoming (the router's handlers).
    void ReceiveOffers(const TMsgHeader &header, const QString &text);
    void ReceiveRefusal(const TMsgHeader &header, const QString &text, const QString &sourceIp);

signals:
    void offersArrived(const QString &mac, int count);
    // The offers, the received list or whether a receive runs changed.
    void offersChanged(const QString &mac);
    void receiveBegun(const QString &mac, const QString &caption, const QString &target, qint64 total);
    // rate in bytes a second, secondsLeft -1 while not known (as the transfers model has them).
    void receiveProgress(const QString &mac, const QString &caption, qint64 received, qint64 total, qint64 rate,
                         qint64 secondsLeft);
    // code: 1 complete, 0 failed, 2 cancelled.
    void receiveEnded(const QString &mac, const QString &caption, const QString &target, int code);
    void refused(const QString &mac, const QString &text);
    // A colleague fetching what was offered to him (the sender's side).
    void sendBegun(const QString &mac, const QString &path, qint64 total);
    // At most every TTransfersModel::kUpdateMs, and at the last byte.
    void sendProgress(const QString &mac, const QString &path, qint64 sent, qint64 total, qint64 rate,
                      qint64 secondsLeft);
    void sendEnded(const QString &mac, const QString &path, int code);
    // A notice of this service (shown and stored in the conversation with mac).
    void notice(const QString &mac, const QString &text);

private:
    struct Peer {
        QList<Item> sendList;
        QList<Item> offers;
        QStringList received;
        std::shared_ptr<TFileSendClient> client;
        QString recvName, target;
        qint64 total = 0;
        int transferId = -1;
        bool batch = false;
        TargetChooser chooser;
        int batchRow = -1;
    };
    Peer &peer(const QString &mac) { return m_peers[mac]; }
    TFileSendClient *clientFor(const QString &mac);
    bool startReceive(const QString &mac, int row, const QString &target);
    void continueBatch(const QString &mac);
    void onEnd(const QString &mac, int code);
    void keepInRoster(const QString &mac);
    // Who brought a notice about: the user's own doings are never announced as unread.
    enum class Origin { Own, Colleague };
    void notify(const QString &mac, const QString &text, Origin origin = Origin::Own,
                const QString &unreadContent = QString());
    QString nameOf(const QString &mac) const;

    TDMOperate &m_dm;
    TRoster &m_roster;
    TPeerSender &m_sender;
    const TIdentity &m_id;
    TChatService &m_chat;
    TFileSendServer *m_server = nullptr;
    quint16 m_peerFilePort = 21112;
    QHash<QString, Peer> m_peers;
    struct Sending {
        QString mac;
        int transferId = -1;
        qint64 total = 0;
    };
    QHash<QString, Sending> m_sending; // server path + peer address
    TTransfersModel m_transfers;
};

} // namespace qor
