// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/heads.h"

#include "common/datafolders.h"
#include "files/core/filesendclient.h"
#include "files/core/filesendserver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>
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

// Below the head folder; never a name the own card may publish.
const QString kPeersFolder = QStringLiteral("Peers");

QPair<qint64, qint64> fileStamp(const QString &file)
{
    const QFileInfo fi(file);
    return {fi.size(), fi.lastModified().toMSecsSinceEpoch()};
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
    TFileSendClient::Options o;
    o.connectTimeoutMs = m_timeouts.connectMs;
    o.readTimeoutMs = m_timeouts.readMs;
    o.totalTimeoutMs = m_timeouts.totalMs;
    m_background = std::make_unique<TFileSendClient>(o);
    connect(m_background.get(), &TFileSendClient::OnEnd, this,
            [this](const QString &, const QString &, int code, int, int) { backgroundEnded(code); });
    startNextDownload();
}

void THeads::stop()
{
    m_background.reset();
    dropRunning();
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
        if (isPlainName(name) && name.compare(kPeersFolder, Qt::CaseInsensitive) != 0) {
            m_published << headFolder() + name;
            m_server->publications().publish(m_published.last());
        }
    }
}

bool THeads::backgroundBusy() const
{
    return m_background && m_background->active();
}

QString THeads::peerFolder(const QString &mac)
{
    // Hex keeps any key a plain, bounded folder name.
    return headFolder() + kPeersFolder + QLatin1Char('/') + QString::fromLatin1(mac.toUtf8().toHex()) +
           QLatin1Char('/');
}

QString THeads::pictureFolder(const QString &mac) const
{
    return mac == m_id.macKey ? headFolder() : peerFolder(mac);
}

// Only from the address the card came from: the card's own UserIP is
// whatever its sender wrote.
void THeads::queueDownload(const TUserObject &u, const QString &name, int purpose)
{
    if (!isPlainName(name) || u.cardSource.isEmpty() || m_downloads.size() >= kMaxQueuedDownloads)
        return;
    THeadDownload d{u.cardSource, peerFolder(u.card.UserMac) + name, QStringLiteral(".\\QorData\\UserHead\\") + name,
                    u.listIndex, purpose};
    for (const THeadDownload &q : std::as_const(m_downloads))
        if (q.localFile == d.localFile && q.peerIp == d.peerIp)
            return;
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
        // Written under a temporary name and renamed when complete, so a cut
        // download never stands as the picture.
        if (!QDir().mkpath(QFileInfo(d.localFile).absolutePath()))
            continue;
        QTemporaryFile temp(headFolder() + kPeersFolder + QStringLiteral("/~XXXXXX.part"));
        temp.setAutoRemove(false);
        if (!temp.open())
            continue;
        const QString target = temp.fileName();
        temp.close();
        TFileSendClient::Options o = m_background->options();
        o.maxBytes = d.purpose == 3 ? kMaxPhotoBytes : kMaxHeadBytes;
        m_background->setOptions(o);
        if (m_background->Start(d.peerIp, m_peerFilePort, d.peerFile, target, d.purpose, d.listIndex)) {
            m_running = d;
            m_runningTemp = target;
            return;
        }
        QFile::remove(target);
    }
}

void THeads::dropRunning()
{
    if (!m_runningTemp.isEmpty())
        QFile::remove(m_runningTemp);
    m_runningTemp.clear();
}

void THeads::backgroundEnded(int code)
{
    const THeadDownload d = m_running;
    const QString temp = m_runningTemp;
    m_runningTemp.clear();
    // Index 0 is a user like any other.
    const TUserObject *u = m_roster.userAt(d.listIndex);
    // The target is the folder of the user the download was queued for.
    const bool same = u && d.localFile.startsWith(peerFolder(u->card.UserMac));
    bool arrived = false;
    if (code == 1 && same) {
        QFile::remove(d.localFile);
        arrived = QFile::rename(temp, d.localFile);
    }
    if (!arrived)
        QFile::remove(temp);
    if (arrived && d.purpose == 2) {
        // A fresh download replaces any older small copy.
        const int index = smallHeadIndex(d.localFile, true);
        if (index >= 0) {
            m_roster.setHeadIndex(d.listIndex, index);
            emit headChanged(u->card.UserMac);
        }
    } else if (arrived && d.purpose == 3) {
        emit photoReceived(u->card.UserMac, d.localFile);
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

int THeads::customHeadIndex(const TUserCard &card)
{
    const QString name = card.UserInHead.trimmed();
    const QString file = pictureFolder(card.UserMac) + name;
    if (!isPlainName(name) || !QFileInfo(file).isFile())
        return -1;
    return smallHeadIndex(file, false);
}

QImage THeads::loadHeadPicture(const QString &file)
{
    QImageReader reader(file);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxHeadSide || size.height() > kMaxHeadSide)
        return QImage();
    QImage image;
    return reader.read(&image) ? image : QImage();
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
        // A picture that did not decode is not tried again until it changes:
        // this runs at every rebuild of the lists.
        const auto stamp = fileStamp(headFile);
        const auto failed = m_undecodable.constFind(headFile);
        if (failed != m_undecodable.constEnd() && *failed == stamp)
            return -1;
        const QImage big = loadHeadPicture(headFile);
        if (big.isNull() || !big.scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(small, "PNG")) {
            m_undecodable.insert(headFile, stamp);
            return -1;
        }
        m_undecodable.remove(headFile);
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
    const int custom = customHeadIndex(u->card);
    return custom >= 0 ? custom : builtInHeadNumber(u->card.UserHead);
}

int THeads::determineHead(const TUserObject &u)
{
    const bool own = u.card.UserMac == m_id.macKey;
    const QString folder = pictureFolder(u.card.UserMac);
    const QString name = u.card.UserInHead.trimmed();
    int index = u.headIndex;
    if (isPlainName(name) && QFileInfo(folder + name).isFile()) {
        const int custom = customHeadIndex(u.card);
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
    if (!own && isPlainName(photo) && !QFileInfo::exists(folder + photo))
        queueDownload(u, photo, 3);
    return index;
}

// Only files downloaded for this same peer are ever removed (the roster
// holds one card per key, so held and card share it).
THeadKeeper::Change THeads::picturesChanged(const TUserCard &held, const TUserCard &card)
{
    Change c;
    if (held.UserMac != card.UserMac || card.UserMac == m_id.macKey)
        return c;
    const QString folder = peerFolder(held.UserMac);
    // Custom head: kept while the same file is here; otherwise replaced.
    const QString heldHead = held.UserInHead.trimmed();
    const QString newHead = card.UserInHead.trimmed();
    if (!heldHead.isEmpty() || !newHead.isEmpty()) {
        const bool same = heldHead == newHead && isPlainName(heldHead) && QFileInfo(folder + heldHead).isFile();
        if (!same) {
            if (isPlainName(heldHead)) {
                QFile::remove(folder + heldHead);
                QFile::remove(smallHeadFile(folder + heldHead));
            }
            c.changed = c.headChanged = true;
        }
    } else if (held.UserHead.trimmed() != card.UserHead.trimmed()) {
        c.changed = c.headChanged = true;
    }
    // Photo: a new name, or the named file is missing (fetched again).
    const QString heldPhoto = held.UserPhoto.trimmed();
    const QString newPhoto = card.UserPhoto.trimmed();
    const bool missing = !newPhoto.isEmpty() && !QFileInfo::exists(folder + newPhoto);
    if (heldPhoto != newPhoto || missing) {
        if (isPlainName(heldPhoto) && heldPhoto != newPhoto)
            QFile::remove(folder + heldPhoto);
        c.changed = true;
        c.photoToFetch = missing;
    }
    return c;
}

} // namespace qor
