#include "peers/core/heads.h"

#include "common/datafolders.h"
#include "files/core/filesendclient.h"
#include "files/core/filesendserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

namespace qor {

namespace {

constexpr int kMaxQueuedDownloads = 4096;

// A file name a peer gave for its head or photo: it must stay a plain name
// inside the head folder.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString headFolder()
{
    return paths::userHeadFolder();
}

} // namespace

QString THeadDownload::toQueueText() const
{
    const QStringList fields{peerIp, localFile, peerFile, QString::number(listIndex), QString::number(purpose)};
    QStringList quoted;
    for (const QString &f : fields)
        quoted << QLatin1Char('"') + f + QLatin1Char('"');
    return quoted.join(QLatin1Char('|'));
}

THeads::THeads(TRoster &roster, const TIdentity &identity, QObject *parent)
    : QObject(parent), m_roster(roster), m_id(identity)
{
}

THeads::~THeads()
{
    stop();
}

void THeads::start(TFileSendServer *server, quint16 peerFilePort)
{
    stop();
    m_server = server;
    m_peerFilePort = peerFilePort;
    publishOwnFiles();
    m_background = std::make_unique<TFileSendClient>();
    connect(m_background.get(), &TFileSendClient::OnEnd, this,
            [this](const QString &local, const QString &, int code, int purpose, int context) {
                backgroundEnded(local, code, purpose, context);
            });
    startNextDownload();
}

void THeads::stop()
{
    m_background.reset();
    if (m_server)
        for (const QString &p : std::as_const(m_published))
            m_server->publications().unpublish(p);
    m_published.clear();
    m_server = nullptr;
}

// The own head and photo are the only files of the head folder others may
// fetch; the cached heads of other users are not served.
void THeads::publishOwnFiles()
{
    if (!m_server)
        return;
    for (const QString &p : std::as_const(m_published))
        m_server->publications().unpublish(p);
    m_published.clear();
    const TUserCard &own = m_roster.ownCard();
    for (const QString &name : {own.UserInHead.trimmed(), own.UserPhoto.trimmed()}) {
        if (isPlainName(name)) {
            m_published << headFolder() + name;
            m_server->publications().publish(m_published.last());
        }
    }
}

bool THeads::backgroundBusy() const
{
    return m_background && m_background->active();
}

void THeads::queueDownload(const TUserObject &u, const QString &name, int purpose)
{
    if (!isPlainName(name) || m_downloads.size() >= kMaxQueuedDownloads)
        return;
    THeadDownload d{u.card.UserIP, headFolder() + name, QStringLiteral(".\\QorData\\UserHead\\") + name, u.listIndex,
                    purpose};
    for (const THeadDownload &q : std::as_const(m_downloads))
        if (q.localFile == d.localFile && q.peerIp == d.peerIp)
            return;
    QDir().mkpath(headFolder());
    m_downloads.append(d);
    emit headDownloadQueued();
    startNextDownload();
}

void THeads::startNextDownload()
{
    if (!m_background || m_background->active())
        return;
    while (!m_downloads.isEmpty()) {
        const THeadDownload d = m_downloads.takeFirst();
        if (m_background->Start(d.peerIp, m_peerFilePort, d.peerFile, d.localFile, d.purpose, d.listIndex))
            return;
    }
}

void THeads::backgroundEnded(const QString &localFile, int code, int purpose, int context)
{
    // Index 0 is a user like any other.
    const TUserObject *u = m_roster.userAt(context);
    if (code == 1 && u) {
        if (purpose == 2) {
            // A fresh download replaces any older small copy.
            const int index = smallHeadIndex(localFile, true);
            if (index >= 0) {
                m_roster.setHeadIndex(context, index);
                emit headChanged(u->card.UserMac);
            }
        } else if (purpose == 3) {
            emit photoReceived(u->card.UserMac, localFile);
        }
    }
    QTimer::singleShot(0, this, &THeads::startNextDownload);
}

QString THeads::headImage(int index) const
{
    const int i = index - kFirstCustomImage;
    return i >= 0 && i < m_customHeads.size() ? m_customHeads.at(i) : QString();
}

int THeads::builtInHeadNumber(const QString &userHead)
{
    bool ok = false;
    const int n = userHead.trimmed().toInt(&ok);
    return ok && n >= 0 && n < kBuiltInHeads ? n : 2;
}

int THeads::customHeadIndex(const QString &name)
{
    const QString file = headFolder() + name;
    if (!isPlainName(name) || !QFileInfo(file).isFile())
        return -1;
    return smallHeadIndex(file, false);
}

// The 20 x 20 copy of a head picture is named like it with "1" for its first
// character, in the same folder.
QString THeads::smallHeadFile(const QString &headFile)
{
    const QFileInfo fi(headFile);
    return fi.absolutePath() + QStringLiteral("/1") + fi.fileName().mid(1);
}

int THeads::smallHeadIndex(const QString &headFile, bool rewrite)
{
    const QString small = smallHeadFile(headFile);
    if (rewrite || !QFileInfo::exists(small)) {
        const QImage big(headFile);
        if (big.isNull() || !big.scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(small, "PNG"))
            return -1;
    }
    int at = int(m_customHeads.indexOf(small));
    if (at < 0) {
        at = int(m_customHeads.size());
        m_customHeads << small;
    }
    return kFirstCustomImage + at;
}

int THeads::contactImage(const TRecentContact &c)
{
    if (c.isGroup)
        return kGroupImage;
    const TUserObject *u = m_roster.user(c.key);
    if (!u)
        return builtInHeadNumber(QString());
    if (u->online && u->headIndex >= 0)
        return u->headIndex;
    const int custom = customHeadIndex(u->card.UserInHead.trimmed());
    return custom >= 0 ? custom : builtInHeadNumber(u->card.UserHead);
}

int THeads::determineHead(const TUserObject &u)
{
    const bool own = u.card.UserMac == m_id.macKey;
    const QString name = u.card.UserInHead.trimmed();
    int index = u.headIndex;
    if (isPlainName(name) && QFileInfo(headFolder() + name).isFile()) {
        const int custom = customHeadIndex(name);
        // A file that does not load leaves the built-in head.
        index = custom >= 0 ? custom : builtInHeadNumber(u.card.UserHead);
    } else if (isPlainName(name)) {
        if (index < 0)
            index = builtInHeadNumber(u.card.UserHead);
        if (!own)
            queueDownload(u, name, 2);
    } else {
        index = builtInHeadNumber(u.card.UserHead);
    }
    const QString photo = u.card.UserPhoto.trimmed();
    if (!own && isPlainName(photo) && !QFileInfo::exists(headFolder() + photo))
        queueDownload(u, photo, 3);
    return index;
}

THeadKeeper::Change THeads::picturesChanged(const TUserCard &held, const TUserCard &card)
{
    Change c;
    // Custom head: kept while the same file is here; otherwise replaced.
    const QString heldHead = held.UserInHead.trimmed();
    const QString newHead = card.UserInHead.trimmed();
    if (!heldHead.isEmpty() || !newHead.isEmpty()) {
        const bool same = heldHead == newHead && isPlainName(heldHead) && QFileInfo(headFolder() + heldHead).isFile();
        if (!same) {
            if (isPlainName(heldHead)) {
                QFile::remove(headFolder() + heldHead);
                QFile::remove(smallHeadFile(headFolder() + heldHead));
            }
            c.changed = c.headChanged = true;
        }
    } else if (held.UserHead.trimmed() != card.UserHead.trimmed()) {
        c.changed = c.headChanged = true;
    }
    // Photo: a new name, or the named file is missing (fetched again).
    const QString heldPhoto = held.UserPhoto.trimmed();
    const QString newPhoto = card.UserPhoto.trimmed();
    const bool missing = !newPhoto.isEmpty() && !QFileInfo::exists(headFolder() + newPhoto);
    if (heldPhoto != newPhoto || missing) {
        if (isPlainName(heldPhoto) && heldPhoto != newPhoto)
            QFile::remove(headFolder() + heldPhoto);
        c.changed = true;
        c.photoToFetch = missing;
    }
    return c;
}

} // namespace qor
