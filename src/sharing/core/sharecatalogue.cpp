// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/core/sharecatalogue.h"

#include "common/gbk.h"
#include "common/messagetypes.h"
#include "files/core/filesendserver.h"
#include "files/core/wirepaths.h"
#include "peers/core/identity.h"
#include "peers/core/messagerouter.h"
#include "peers/core/peerrecords.h"
#include "peers/core/peersender.h"
#include "peers/core/roster.h"
#include "store/dmoperate.h"
#include "transport/core/udpevents.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace qor {

namespace {
// Keeps the local shared catalogue in the store, serves its paths through the file server, answers
// colleagues' catalogue queries, merges their answers into the row model and starts downloads from
// listed rows. AddShare checks the path, counts its size on a thread-pool worker, then queues
// finishAdd back on the main thread, which stores, publishes and lists the entry. BeginListing
// clears the rows, broadcasts a query and lists the local entries; mtShareList answers are merged
// only while m_listing is set. localEntries re-reads the store on every call, so the store is the
// single record of local entries.
const QString kLocalHost = QStringLiteral("127.0.0.1");

// Keeps only the fields the catalogue text carries (category, size text and path); stored ids are
// dropped.
QList<sharing::CatalogueEntry> entriesOf(const QList<TStoredSharedEntry> &stored)
{
    QList<sharing::CatalogueEntry> out;
    out.reserve(stored.size());
    for (const TStoredSharedEntry &e : stored)
        out.append({e.category, e.sizeText, e.path});
    return out;
}
} // namespace

// m_alive is shared with size-counting workers through weak pointers; once the catalogue is
// destroyed the pointer expires and a worker stops before queueing its result.
TShareCatalogue::TShareCatalogue(TDMOperate &store, TRoster &roster, TPeerSender &sender, const TIdentity &identity,
                                 TTransfersModel &transfers, QObject *parent)
    : QObject(parent), m_dm(store), m_roster(roster), m_sender(sender), m_id(identity), m_download(transfers),
      m_alive(std::make_shared<bool>(true))
{
}

TShareCatalogue::~TShareCatalogue()
{
    *m_alive = false;
}

void TShareCatalogue::registerHandlers(TMessageRouter &router)
{
    // Both only from colleagues on the roster, never from oneself.
    router.registerHandler(mtShareQuery, SenderRule::Known, [this](const TMsgHeader &h, const TUdpMessage &m) {
        // A query that comes back from oneself gets no answer.
        if (h.senderKey == m_id.macKey)
            return;
        const QString text = CatalogueText();
        // A text of at most one character is not sent back.
        if (text.size() > 1)
            m_sender.send(mtShareList, m.sourceIp, h.senderKey, text);
    });
    router.registerHandler(mtShareList, SenderRule::Known, [this](const TMsgHeader &h, const TUdpMessage &m) {
        // Answers arriving outside a listing are dropped; the sender's address is normalised
        // before it is stored with the rows.
        if (h.senderKey == m_id.macKey || !m_listing)
            return;
        AddAnswer(h.senderName, h.senderKey, TPublications::normalisedAddress(m.sourceIp), m.text);
    });
}

void TShareCatalogue::setFileServer(TFileSendServer *server, quint16 peerFilePort)
{
    m_server = server;
    m_peerFilePort = peerFilePort;
    // Without a server, running downloads are cancelled and nothing is published.
    if (!server) {
        m_download.Cancel();
        return;
    }
    const QHostAddress bound = server->bindAddress();
    // A server listening on every address leaves the download's local address null, so downloads
    // use the default; otherwise they use the server's own address.
    const bool any = bound == QHostAddress::Any || bound == QHostAddress::AnyIPv4;
    m_download.setLocalAddress(any ? QHostAddress() : bound);
    // Publications belong to the server, so every stored entry is published again on a new one.
    for (const TStoredSharedEntry &e : localEntries())
        publish(e.path);
}

QString TShareCatalogue::sharePath(const QString &path)
{
    QString p = path.trimmed();
    if (p.isEmpty())
        return QString();
    // A trailing backslash forces folder form; a path naming an existing file without it keeps
    // file form, and anything else, including a path that does not exist, gets the backslash
    // appended. For example "D:\\Docs\\\\" is stripped to "D:\\Docs", then cleaned and given one
    // backslash.
    const bool folderMark = p.endsWith(u'\\');
    while (p.endsWith(u'\\'))
        p.chop(1);
    // A path made only of backslashes ends up empty here.
    if (p.isEmpty())
        return QString();
    const QString clean = QDir::cleanPath(QFileInfo(p).absoluteFilePath());
    const QFileInfo info(clean);
    if (!folderMark && info.isFile())
        return clean;
    return clean + u'\\';
}

qint64 TShareCatalogue::pathSize(const QString &sharePath)
{
    const QString local = files::expandRequestPath(sharePath);
    // For a folder, every regular file below it is summed, hidden and system ones included;
    // symbolic links are neither counted nor followed.
    if (!sharing::isFolderPath(sharePath))
        return QFileInfo(local).size();
    qint64 total = 0;
    QDirIterator it(local, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo f = it.fileInfo();
        if (!f.isSymLink())
            total += f.size();
    }
    return total;
}

TShareCatalogue::AddResult TShareCatalogue::AddShare(const QString &path, const QString &category)
{
    const QString share = sharePath(path);
    if (share.isEmpty())
        return AddResult::Missing;
    const QString local = files::expandRequestPath(share);
    // isRoot catches drive roots; the "/" comparison catches the Unix root.
    if (QFileInfo(local).isRoot() || local == QLatin1String("/"))
        return AddResult::WholeDisk;
    // m_counting holds paths still being sized, so adding the same path again before the first
    // count ends is also a duplicate.
    if (idOfPath(share) >= 0 || m_counting.contains(share))
        return AddResult::Duplicate;
    const QFileInfo info(local);
    if (sharing::isFolderPath(share) ? !info.isDir() : !info.isFile())
        return AddResult::Missing;
    // Measured in GBK bytes because the path must fit the name field of a download request.
    if (toGbk(share).size() > kMaxPathBytes)
        return AddResult::TooLong;
    m_counting.insert(share);
    // A folder of many files takes a while to count: off the main thread.
    QPointer<TShareCatalogue> self(this);
    std::weak_ptr<bool> alive = m_alive;
    QThreadPool::globalInstance()->start([self, alive, share, category] {
        const qint64 size = pathSize(share);
        if (alive.expired())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, share, category, size] {
                if (self)
                    self->finishAdd(share, category, size);
            },
            Qt::QueuedConnection);
    });
    return AddResult::Counting;
}

void TShareCatalogue::finishAdd(const QString &path, const QString &category, qint64 size)
{
    // Removed before storing, so a failed store leaves the path free to be added again.
    m_counting.remove(path);
    int id = 0;
    const QString text = sharing::sizeText(size);
    if (!m_dm.AddSharedEntry(category, text, path, id)) {
        emit addFailed(path);
        return;
    }
    publish(path);
    m_rows.add(localRow({id, category, text, path}));
    emit shareAdded(id, path);
    // If the catalogue text no longer holds every entry, listed and total are reported: 12 entries
    // with 2 left out gives catalogueTooLong(10, 12).
    const int left = unlisted();
    if (left > 0) {
        const int total = int(localEntries().size());
        emit catalogueTooLong(total - left, total);
    }
}

bool TShareCatalogue::SetShareCategory(int id, const QString &category)
{
    if (!m_dm.SetSharedEntryType(id, category))
        return false;
    m_rows.setCategory(id, category);
    return true;
}

bool TShareCatalogue::DeleteShare(int id)
{
    QString path;
    for (const TStoredSharedEntry &e : localEntries())
        if (e.id == id)
            path = e.path;
    // An unknown id or a failing store returns false and leaves the rows and publications
    // unchanged.
    if (path.isEmpty() || !m_dm.DeleteSharedEntry(id))
        return false;
    m_rows.removeId(id);
    // Another entry may still name the same place (rows stored before this check existed).
    bool still = false;
    // Expanded local paths are compared, so two entries written differently for the same place
    // keep it published until both are gone.
    const QString local = files::expandRequestPath(path);
    for (const TStoredSharedEntry &e : localEntries())
        still = still || files::expandRequestPath(e.path) == local;
    if (!still)
        unpublish(path);
    return true;
}

int TShareCatalogue::idOfPath(const QString &path) const
{
    for (const TStoredSharedEntry &e : localEntries())
        if (e.path == path)
            return e.id;
    return -1;
}

QList<TStoredSharedEntry> TShareCatalogue::localEntries() const
{
    QList<TStoredSharedEntry> rows;
    // A failed read yields an empty list, which idOfPath reads as no entry.
    if (!m_dm.GetSharedEntries(rows))
        return {};
    // Sorted by id so the catalogue text and lookups always see the same order.
    std::sort(rows.begin(), rows.end(),
              [](const TStoredSharedEntry &a, const TStoredSharedEntry &b) { return a.id < b.id; });
    return rows;
}

QString TShareCatalogue::CatalogueText() const
{
    return sharing::buildCatalogueText(entriesOf(localEntries()), sharing::maxCatalogueBytes(), nullptr);
}

int TShareCatalogue::unlisted() const
{
    const QList<TStoredSharedEntry> all = localEntries();
    int listed = 0;
    sharing::buildCatalogueText(entriesOf(all), sharing::maxCatalogueBytes(), &listed);
    // Builds the same text as CatalogueText with a counter, so the difference is exactly what the
    // byte limit cuts off.
    return int(all.size()) - listed;
}

void TShareCatalogue::BeginListing()
{
    // Rows are cleared before the query goes out so answers to an earlier listing do not mix in;
    // local entries are added after the broadcast.
    m_rows.clear();
    m_listing = true;
    m_sender.broadcast(mtShareQuery, QString());
    loadLocal();
}

void TShareCatalogue::EndListing()
{
    m_listing = false;
}

TShareRows::Row TShareCatalogue::localRow(const TStoredSharedEntry &e) const
{
    TShareRows::Row r;
    r.category = e.category;
    r.sizeText = e.sizeText;
    r.path = e.path;
    // The owner name stays empty until the own card exists.
    r.ownerName = m_roster.hasOwnCard() ? m_roster.ownCard().UserName : QString();
    r.ownerKey = m_id.macKey;
    r.ip = kLocalHost;
    r.id = e.id;
    return r;
}

void TShareCatalogue::loadLocal()
{
    QList<TShareRows::Row> rows;
    for (const TStoredSharedEntry &e : localEntries())
        rows.append(localRow(e));
    m_rows.addAll(rows);
}

int TShareCatalogue::AddAnswer(const QString &ownerName, const QString &ownerKey, const QString &ip,
                               const QString &text)
{
    QList<TShareRows::Row> rows;
    for (const sharing::CatalogueEntry &e : sharing::parseCatalogueText(text, kMaxAnswerEntries)) {
        // At most kMaxAnswerEntries entries are parsed from one answer, and entries without a path
        // are skipped.
        if (e.path.isEmpty())
            continue;
        TShareRows::Row r;
        r.category = e.category;
        r.sizeText = e.sizeText;
        r.path = e.path;
        r.ownerName = ownerName;
        r.ownerKey = ownerKey;
        r.ip = ip;
        rows.append(r);
    }
    // addAll returns only rows not already listed, so a repeated answer emits nothing.
    const int added = m_rows.addAll(rows);
    if (added > 0)
        emit answerMerged(ownerKey, ownerName, ip, added);
    return added;
}

QString TShareCatalogue::localHost() const
{
    // A server bound to one address is reachable only there.
    const QHostAddress bound = m_server ? m_server->bindAddress() : QHostAddress();
    // With no server the bound address is null, which also falls back to the loopback address.
    const bool any = bound.isNull() || bound == QHostAddress::Any || bound == QHostAddress::AnyIPv4;
    return any ? kLocalHost : bound.toString();
}

bool TShareCatalogue::Download(int row, const QString &localTarget)
{
    if (row < 0 || row >= m_rows.rowCount())
        return false;
    const TShareRows::Row &r = m_rows.at(row);
    // Own rows go to the local server at localHost on its own port and fail without a server;
    // colleagues' rows go to the address they answered from on the common peer port.
    if (r.local())
        return m_server && m_download.Start(r.ownerKey, localHost(), m_server->port(), r.path, localTarget);
    return m_download.Start(r.ownerKey, r.ip, m_peerFilePort, r.path, localTarget);
}

bool TShareCatalogue::DownloadFrom(const QString &ownerKey, const QString &path, const QString &localTarget)
{
    if (ownerKey == m_id.macKey)
        return m_server && m_download.Start(ownerKey, localHost(), m_server->port(), path, localTarget);
    // A colleague must be on the roster with a known address; otherwise nothing starts and false
    // is returned.
    const TUserObject *u = m_roster.user(ownerKey);
    return u && !u->card.UserIP.isEmpty() &&
           m_download.Start(ownerKey, u->card.UserIP, m_peerFilePort, path, localTarget);
}

void TShareCatalogue::publish(const QString &path)
{
    // Publications are keyed by the expanded local path, not by the shared path text.
    if (m_server)
        m_server->publications().publish(files::expandRequestPath(path));
}

void TShareCatalogue::unpublish(const QString &path)
{
    if (m_server)
        m_server->publications().unpublish(files::expandRequestPath(path));
}

} // namespace qor
