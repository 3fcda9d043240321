// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "peers/core/roster.h"

#include <QHash>
#include <QImage>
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
//
// The own head and photo lie in the head folder under the names the own card
// gives (peers request them by name); peers' pictures lie apart, one folder
// per peer (peerFolder), so no card can reach the own files or another
// peer's.
class THeads : public QObject, public THeadKeeper {
    Q_OBJECT
public:
    static constexpr int kBuiltInHeads = 73; // 0..72
    static constexpr int kGroupImage = 73;
    static constexpr int kFirstCustomImage = 74; // custom heads follow
    // No head or photo needs more; larger ones are refused unwritten.
    static constexpr qint64 kMaxHeadBytes = 1 << 20;
    static constexpr qint64 kMaxPhotoBytes = 4 << 20;
    // Head pictures larger than this are not decoded (decompression bombs).
    static constexpr int kMaxHeadSide = 1024;

    // Background downloads are small: a slow or silent server must not hold
    // the queue behind it for long.
    struct Timeouts {
        int connectMs = 3000;
        int readMs = 3000;
        int totalMs = 15000;
    };

    THeads(TRoster &roster, const TIdentity &identity, QObject *parent = nullptr);
    ~THeads() override;
    // Applies from the next start().
    void setTimeouts(const Timeouts &t) { m_timeouts = t; }

    // Serves the own pictures through `server` and fetches from peers' servers
    // on peerFilePort; stop() before the server goes.
    void start(TFileSendServer *server, quint16 peerFilePort);
    void stop();
    // Publishes the own head and photo (and nothing else of the head folder).
    void publishOwnFiles();

    // The file behind an image index at or above kFirstCustomImage.
    QString headImage(int index) const;
    // Where a peer's downloaded head and photo are kept.
    static QString peerFolder(const QString &mac);
    // A head picture decoded only when its header shows at most kMaxHeadSide
    // pixels each way; null otherwise or when it does not decode.
    static QImage loadHeadPicture(const QString &file);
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
    int customHeadIndex(const TUserCard &card);
    // The folder a user's pictures are in: the head folder for the own user.
    QString pictureFolder(const QString &mac) const;
    static QString smallHeadFile(const QString &headFile);
    // Registers the small copy of headFile (made when missing, or always when
    // rewrite) as a custom image; its index, or -1 when the picture does not load.
    int smallHeadIndex(const QString &headFile, bool rewrite);
    void queueDownload(const TUserObject &u, const QString &name, int purpose);
    void startNextDownload();
    void backgroundEnded(int code);
    void dropRunning();

    TRoster &m_roster;
    const TIdentity &m_id;
    QStringList m_customHeads;
    QList<THeadDownload> m_downloads;
    TFileSendServer *m_server = nullptr;
    std::unique_ptr<TFileSendClient> m_background;
    Timeouts m_timeouts;
    THeadDownload m_running; // valid while m_runningTemp is not empty
    QString m_runningTemp;   // the running download's target, renamed when complete
    // Pictures that did not decode, with the size and time they had then.
    QHash<QString, QPair<qint64, qint64>> m_undecodable;
    quint16 m_peerFilePort = 21112;
    QStringList m_published;
};

} // namespace qor
