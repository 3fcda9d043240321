// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharing/core/sharedownload.h"
#include "sharing/core/sharerows.h"
#include "sharing/core/sharetext.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

namespace qor {

class TDMOperate;
class TRoster;
class TPeerSender;
class TMessageRouter;
class TFileSendServer;
class TTransfersModel;
struct TIdentity;
struct TStoredSharedEntry;

// The shared catalogue: the local one kept in the store and published on the
// file server for every colleague while it is listed (nothing else of the
// disk is served for it), the catalogues colleagues answer with while a
// listing runs, and downloads from them. Lives on the main thread; folder
// sizes are counted on a worker thread.
class TShareCatalogue : public QObject {
    Q_OBJECT
public:
    // Entries read from one answer.
    static constexpr int kMaxAnswerEntries = 10000;
    // Longest path a share may have, in GBK bytes: the name field of a download request.
    static constexpr int kMaxPathBytes = 255;

    enum class AddResult {
        Counting,  // accepted; shareAdded or addFailed follows
        WholeDisk, // a disk's root
        Duplicate, // already in the local catalogue, or being counted
        Missing,   // no such file or folder
        TooLong,   // the path does not fit a download request
    };

    TShareCatalogue(TDMOperate &store, TRoster &roster, TPeerSender &sender, const TIdentity &identity,
                    TTransfersModel &transfers, QObject *parent = nullptr);
    ~TShareCatalogue() override;

    void registerHandlers(TMessageRouter &router);
    // Every local entry is published on server; downloads go to peers' peerFilePort.
    void setFileServer(TFileSendServer *server, quint16 peerFilePort);

    // The path as shared: a folder's cleaned absolute path with "\" appended,
    // a file's cleaned absolute path; empty for an empty path.
    static QString sharePath(const QString &path);
    // Total length of a file, or of every file below a folder (links not followed).
    static qint64 pathSize(const QString &sharePath);

    // Starts adding path (a folder's may end in "\" or "/") in category: the
    // size is counted off the main thread, then the entry is stored, listed
    // and published.
    AddResult AddShare(const QString &path, const QString &category);
    bool SetShareCategory(int id, const QString &category);
    // Removes the entry from the store and the list, and stops serving it.
    bool DeleteShare(int id);
    // The local entry of a shared path (as sharePath gives it), -1 when none.
    int idOfPath(const QString &path) const;
    QList<TStoredSharedEntry> localEntries() const;

    // The text of the answer to a query: the newest entries that fit one message.
    QString CatalogueText() const;
    // Entries the catalogue text leaves out.
    int unlisted() const;

    // Starts a listing: clears the rows, asks every colleague for their
    // catalogue and lists the local one. Answers are merged until EndListing.
    void BeginListing();
    void EndListing();
    bool listing() const { return m_listing; }
    // Merges an answer: one row per owner and path. Returns the rows added.
    int AddAnswer(const QString &ownerName, const QString &ownerKey, const QString &ip, const QString &text);

    TShareRows &rows() { return m_rows; }
    TShareDownload &download() { return m_download; }
    // Downloads a listed row into localTarget (a file's name, or a folder to create).
    bool Download(int row, const QString &localTarget);
    // Downloads path from a colleague's server at its roster address (the own key: the local server).
    bool DownloadFrom(const QString &ownerKey, const QString &path, const QString &localTarget);

signals:
    void shareAdded(int id, const QString &path);
    void addFailed(const QString &path);
    // The catalogue text leaves out entries: colleagues see only the newest listed ones.
    void catalogueTooLong(int listed, int total);
    // An answer added rows.
    void answerMerged(const QString &ownerKey, const QString &ownerName, const QString &ip, int added);

private:
    void loadLocal();
    void finishAdd(const QString &path, const QString &category, qint64 size);
    void publish(const QString &path);
    void unpublish(const QString &path);
    TShareRows::Row localRow(const TStoredSharedEntry &e) const;
    QString localHost() const;

    TDMOperate &m_dm;
    TRoster &m_roster;
    TPeerSender &m_sender;
    const TIdentity &m_id;
    TFileSendServer *m_server = nullptr;
    quint16 m_peerFilePort = 21112;
    TShareRows m_rows;
    TShareDownload m_download;
    QSet<QString> m_counting;
    bool m_listing = false;
    std::shared_ptr<bool> m_alive;
};

} // namespace qor
