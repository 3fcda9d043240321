// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <functional>

namespace qor {

// What this client's file server may hand out. Nothing else on the disk is
// served: a request outside every entry is answered as a missing path.
// An entry is a file, or a folder with everything below it. Public entries
// serve every peer; an offer serves only the peer address it was made to.
// Entries are canonicalised when a request is checked, so they may be
// published before they exist. Thread-safe: the server's workers read while
// the owner publishes.
class TPublications {
public:
    enum class Kind { File, Folder };

    // Every peer may fetch path (pictures sent, custom faces, own head and
    // photo files, shared catalogue entries).
    void publish(const QString &path);
    void unpublish(const QString &path);

    // Only the peer at peerIp may fetch path (a file or folder offered to it).
    void offer(const QString &peerIp, const QString &path);
    void withdraw(const QString &peerIp, const QString &path);
    void withdrawAll(const QString &peerIp);

    // Publishes the data folders whose files go out inside chat messages:
    // sent pictures (SendFace) and custom faces (face/DefinedFace).
    void publishDataFolders();

    void clear();

    // Called after an entry was taken away (unpublish, withdraw, withdrawAll,
    // clear), on the thread that took it, outside the lock: the server ends
    // the transfers that are no longer allowed.
    void setWithdrawnHandler(std::function<void()> handler);

    // The canonical local path a request of peerIp for localPath (already
    // expanded, see files::expandRequestPath) may be served from, or an empty
    // string when it must be refused. Refuses "..", anything whose resolved
    // links lead outside every entry visible to peerIp, and anything that is
    // not of the kind asked for.
    QString resolve(const QString &localPath, Kind kind, const QString &peerIp) const;

    // True when canonicalPath lies inside an entry visible to peerIp.
    bool allows(const QString &canonicalPath, const QString &peerIp) const;

    // The form peer addresses are compared in ("::ffff:10.0.0.1" -> "10.0.0.1").
    static QString normalisedAddress(const QString &ip);

private:
    void withdrawn();

    mutable QReadWriteLock m_lock;
    std::function<void()> m_withdrawn; // under m_lock
    QSet<QString> m_public;
    QHash<QString, QSet<QString>> m_offers; // peer address -> paths
};

} // namespace qor
