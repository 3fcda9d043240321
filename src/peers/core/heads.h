#pragma once

#include "peers/core/roster.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>

namespace qor {

class TFileSendServer;
class TFileSendClient;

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

// Head pictures: which image each user shows, custom heads and their 20 x 20
// copies, background downloads of peers' heads and photos, and publishing the
// own head and photo. Lives on the main thread.
class THeads : public QObject, public THeadKeeper {
    Q_OBJECT
public:
    static constexpr int kBuiltInHeads = 73; // 0..72
    static constexpr int kGroupImage = 73;
    static constexpr int kFirstCustomImage = 74; // custom heads follow

    THeads(TRoster &roster, const TIdentity &identity, QObject *parent = nullptr);
    ~THeads() override;

    // Serves the own pictures through `server` and fetches from peers' servers
    // on peerFilePort; stop() before the server goes.
    void start(TFileSendServer *server, quint16 peerFilePort);
    void stop();
    // Publishes the own head and photo (and nothing else of the head folder).
    void publishOwnFiles();

    // The file behind an image index at or above kFirstCustomImage.
    QString headImage(int index) const;
    // Built-in head number of a UserHead text: 2 when not a number or above 72.
    static int builtInHeadNumber(const QString &userHead);
    // Image index of a recent contact: the group icon, an online user's head,
    // else the user's custom head file (registered on first use) or UserHead.
    int contactImage(const TRecentContact &c);
    const QList<THeadDownload> &headDownloads() const { return m_downloads; }
    bool backgroundBusy() const;

    // THeadKeeper
    Change picturesChanged(const TUserCard &held, const TUserCard &card) override;
    int determineHead(const TUserObject &user) override;

signals:
    void headDownloadQueued();
    // A head image arrived: the user's head index changed.
    void headChanged(const QString &mac);
    // A portrait photo arrived (file in the head folder).
    void photoReceived(const QString &mac, const QString &file);

private:
    int customHeadIndex(const QString &name);
    static QString smallHeadFile(const QString &headFile);
    // Registers the small copy of headFile (made when missing, or always when
    // rewrite) as a custom image; its index, or -1 when the picture does not load.
    int smallHeadIndex(const QString &headFile, bool rewrite);
    void queueDownload(const TUserObject &u, const QString &name, int purpose);
    void startNextDownload();
    void backgroundEnded(const QString &localFile, int code, int purpose, int context);

    TRoster &m_roster;
    const TIdentity &m_id;
    QStringList m_customHeads;
    QList<THeadDownload> m_downloads;
    TFileSendServer *m_server = nullptr;
    std::unique_ptr<TFileSendClient> m_background;
    quint16 m_peerFilePort = 21112;
    QStringList m_published;
};

} // namespace qor
