/*
 * Keeps this client's view of the network: its identity, its own card, the roster of users and
 * groups, recent contacts, and the blinking of users with pending attention. LoadRoster fills
 * m_users and m_groups from TDMOperate; after that, incoming cards and messages move users online
 * and offline through ApplyUserCard, AcceptSender, MarkOffline and ApplyMemberships, which update
 * the lists and emit signals for the views. Users are found by mac key through m_userIndex, which
 * maps to the position addUser appended them at; that position is also the listIndex used as
 * download context and m_ownIndex. Head and photo pictures are checked on disk by determineHead,
 * missing ones are queued and fetched one at a time by the background client once startFileService
 * runs, and finished heads become 20 x 20 custom images. setIdentity or DetermineIdentity must
 * come before startEngine, LoadRoster and any broadcast, since the mac key, own address and
 * broadcast address all come from m_id.
 */
#include "peers/core/qorclient.h"

#include "common/clock.h"
#include "common/datafolders.h"
#include "files/core/filesendclient.h"
#include "files/core/filesendserver.h"
#include "platform/networkidentity.h"
#include "shell/core/dmoperate.h"
#include "shell/core/sysinfo.h"
#include "transport/core/udpobject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace qor {

namespace {

// Cap on waiting picture downloads; once this many are queued, queueDownload drops further
// requests instead of growing the list.
constexpr int kMaxQueuedDownloads = 4096;

// Gives statuses 2 to 5 a bracketed label that nodeText shows after the name; status 1 and any
// other value give an empty string, so nodeText shows the computer name in its place.
QString statusWord(int status)
{
    switch (status) {
    case 2:
        return QStringLiteral("[离开]");
    case 3:
        return QStringLiteral("[忙碌]");
    case 4:
        return QStringLiteral("[工作]");
    case 5:
        return QStringLiteral("[隐身]");
    default:
        return QString();
    }
}

// Parses the built-in head number from a card's UserHead text; text that is not a number, or is
// negative, or is not below kBuiltInHeads, falls back to head 2. For example " 3 " gives 3 (with
// at least four built-in heads) and "x" gives 2.
int builtInHead(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 0 && n < TQorClient::kBuiltInHeads ? n : 2;
}

// A file name a peer gave for its head or photo: it must stay a plain name
// inside the head folder.
bool isPlainName(const QString &name)
{
    // Rejects empty names, "." and "..", and any name with a forward or back slash or a NUL, so
    // that userHeadFolder() + name stays inside the head folder; "h.png" passes, while "../h.png"
    // and "a\\h.png" do not.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Builds a user card from one database row by column name. The card's status is set to online, but
// LoadRoster still adds every loaded user with online false.
TUserCard cardFromRow(const TRowSet &rows, int i)
{
    TUserCard c;
    c.UserMac = rows.text(i, QStringLiteral("UserMac"));
    c.UserIP = rows.text(i, QStringLiteral("UserIp"));
    c.UserName = rows.text(i, QStringLiteral("UserName"));
    c.UserPCName = rows.text(i, QStringLiteral("UserPcName"));
    c.UserGroup = rows.text(i, QStringLiteral("UserGroup"));
    c.UserHead = rows.text(i, QStringLiteral("UserHead"));
    c.UserInHead = rows.text(i, QStringLiteral("UserInHead"));
    c.UserPhoto = rows.text(i, QStringLiteral("UserPhoto"));
    c.UserSign = rows.text(i, QStringLiteral("UserSign"));
    c.UserGender = qint32(rows.integer(i, QStringLiteral("UserGender")));
    c.UserBirthday = rows.dateTime(i, QStringLiteral("UserBirthday"));
    c.UserHomePhone = rows.text(i, QStringLiteral("UserHomePhone"));
    c.UserOfficePhoto = rows.text(i, QStringLiteral("UserOfficePhoto"));
    c.UserSim = rows.text(i, QStringLiteral("UserSim"));
    c.UserFax = rows.text(i, QStringLiteral("UserFax"));
    c.UserMail = rows.text(i, QStringLiteral("UserMail"));
    c.UserLike = qint32(rows.integer(i, QStringLiteral("UserLike")));
    c.status = TQorClient::kStatusOnline;
    return c;
}

// Builds a group card from one row; the dropped flag and the member list are set by LoadRoster,
// not here.
TGroupCard groupFromRow(const TRowSet &rows, int i)
{
    TGroupCard g;
    g.GroupID = rows.text(i, QStringLiteral("GroupID"));
    g.GroupName = rows.text(i, QStringLiteral("GroupName"));
    g.CreateDate = rows.dateTime(i, QStringLiteral("CreateDate"));
    g.CreateComputer = rows.text(i, QStringLiteral("CreateComputer"));
    g.CreateName = rows.text(i, QStringLiteral("CreateName"));
    g.EditName = rows.text(i, QStringLiteral("EditName"));
    g.EditComputer = rows.text(i, QStringLiteral("EditComputer"));
    g.EditDate = rows.dateTime(i, QStringLiteral("EditDate"));
    g.GroupOwnPWD = rows.text(i, QStringLiteral("GroupOwnPWD"));
    g.GroupAdminPWD = rows.text(i, QStringLiteral("GroupAdminPWD"));
    g.GroupNote = rows.text(i, QStringLiteral("GroupNote"));
    g.GroupMemo = rows.text(i, QStringLiteral("GroupMemo"));
    return g;
}

// Compares two text fields without surrounding whitespace, so a card whose field only gains or
// loses padding does not count as changed.
bool differs(const QString &a, const QString &b) { return a.trimmed() != b.trimmed(); }

} // namespace

QString THeadDownload::toQueueText() const
{
    const QStringList fields{peerIp, localFile, peerFile, QString::number(listIndex), QString::number(purpose)};
    QStringList quoted;
    for (const QString &f : fields)
        quoted << QLatin1Char('"') + f + QLatin1Char('"');
    return quoted.join(QLatin1Char('|'));
}

// Timer intervals are taken from the default timings here and replaced by setTimings; the refresh
// timer itself is started only by startEngine.
TQorClient::TQorClient(TDMOperate &dm, QObject *parent) : QObject(parent), m_dm(dm)
{
    m_refreshTimer.setInterval(m_timings.refreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &TQorClient::periodicRefresh);
    m_refreshWindow.setSingleShot(true);
    // End of the refresh window: counting is no longer held back, so the count gathered from
    // answers during the window is emitted once, followed by refreshFinished.
    connect(&m_refreshWindow, &QTimer::timeout, this, [this] {
        m_refreshing = false;
        emit onlineCountChanged(m_onlineCount);
        emit refreshFinished();
    });
    m_blinkTimer.setInterval(m_timings.blinkMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        m_blinkVisible = !m_blinkVisible;
        emit blinkPhase(m_blinkVisible);
    });
}

// The file service is stopped before the engine, so the background client and file server are gone
// before receiving stops.
TQorClient::~TQorClient()
{
    stopFileService();
    stopEngine();
}

// Only the refresh and blink intervals live on timers; the window, guard and group spacing values
// are read from m_timings each time they are used.
void TQorClient::setTimings(const Timings &t)
{
    m_timings = t;
    m_refreshTimer.setInterval(t.refreshIntervalMs);
    m_blinkTimer.setInterval(t.blinkMs);
}

// ---- identity and engine -----------------------------------------------------

bool TQorClient::DetermineIdentity()
{
    // The broadcast address is left empty so setIdentity derives it from the local address; the
    // result is false when no mac key was found, since the mac key names this client in every
    // header and in the roster.
    const platform::NetworkIdentity n = platform::readNetworkIdentity();
    setIdentity({n.hostName, n.localIp, n.macKey, QString()});
    return !m_id.macKey.trimmed().isEmpty();
}

void TQorClient::setIdentity(const Identity &id)
{
    m_id = id;
    if (m_id.broadcast.isEmpty()) {
        QStringList parts = m_id.localIp.split(QLatin1Char('.'));
        if (parts.size() == 4) {
            parts.last() = QStringLiteral("255");
            m_id.broadcast = parts.join(QLatin1Char('.'));
        }
    }
}

// Any running engine is stopped first. The acknowledgement header is built once here from the own
// card's name at this moment; before LoadRoster that is the empty default card.
bool TQorClient::startEngine(const QHostAddress &bindAddress, quint16 port)
{
    stopEngine();
    const QByteArray ackTemplate = encodeMsgHeader(buildMsgHeader(mtAck, ownCard().UserName, m_id.macKey));
    m_engine = std::make_unique<TUdpObject>(ackTemplate);
    m_engine->SetBindAddress(bindAddress);
    m_engine->SetPort(port);
    // Every received message is handed to Dispatch on this object.
    m_engine->OnReceive = [this](const TUdpMessage &m) { Dispatch(m); };
    // If activation fails, the engine is discarded and the refresh timer is not started.
    if (!m_engine->SetActive(true)) {
        m_engine.reset();
        return false;
    }
    // A sender is installed only when none was set, so one supplied beforehand is kept; this one
    // checks m_engine on each call, so messages sent after stopEngine are dropped.
    if (!m_send) {
        m_send = [this](const QString &target, const QString &peerKey, const QString &text, const QByteArray &group,
                        const QByteArray &user, const QByteArray &font, const QByteArray &header, qint32 id) {
            if (m_engine)
                m_engine->Send(target, peerKey, text, group, user, font, header, id);
        };
    }
    m_refreshTimer.start(m_timings.refreshIntervalMs);
    return true;
}

void TQorClient::stopEngine()
{
    m_refreshTimer.stop();
    if (m_engine) {
        // Receiving is unhooked before deactivation and destruction, so no message reaches
        // Dispatch while the engine is being torn down.
        m_engine->OnReceive = nullptr;
        m_engine->SetActive(false);
        m_engine.reset();
    }
}

void TQorClient::sendMessage(quint16 type, const QString &targetIp, const QString &peerKey, const QString &text,
                             const QByteArray &groupCard, const QByteArray &userCard, const QByteArray &fontBlock,
                             const QString &extraKey)
{
    // The extra key rides in the header; periodicRefresh uses it to carry the group id of a group
    // card.
    const QByteArray header = encodeMsgHeader(buildMsgHeader(type, ownCard().UserName, m_id.macKey, extraKey));
    if (m_send)
        m_send(targetIp, peerKey, text, groupCard, userCard, fontBlock, header, m_messageId.current());
    // The message id advances even when no sender is set, so each call consumes one id.
    m_messageId.advance();
}

// ---- roster ------------------------------------------------------------------

TUserObject *TQorClient::userEntry(const QString &mac)
{
    // Looks up the position by mac key; the returned pointer points into m_users and may no longer
    // be valid after a later addUser appends to the list.
    const auto it = m_userIndex.constFind(mac);
    return it == m_userIndex.constEnd() ? nullptr : &m_users[*it];
}

const TUserObject *TQorClient::user(const QString &mac) const
{
    const auto it = m_userIndex.constFind(mac);
    return it == m_userIndex.constEnd() ? nullptr : &m_users.at(*it);
}

TGroupEntry *TQorClient::groupEntry(const QString &groupId)
{
    const auto it = m_groupIndex.constFind(groupId);
    return it == m_groupIndex.constEnd() ? nullptr : &m_groups[*it];
}

const TGroupEntry *TQorClient::group(const QString &groupId) const
{
    const auto it = m_groupIndex.constFind(groupId);
    return it == m_groupIndex.constEnd() ? nullptr : &m_groups.at(*it);
}

// Before the own entry exists this returns a static empty card, so callers can read the own name
// and fields before LoadRoster.
const TUserCard &TQorClient::ownCard() const
{
    static const TUserCard none;
    return m_ownIndex >= 0 ? m_users.at(m_ownIndex).card : none;
}

// Appends without checking for an existing mac; callers check m_userIndex first. The new position
// becomes both listIndex and the index entry.
TUserObject &TQorClient::addUser(const TUserCard &card, bool online)
{
    TUserObject u;
    u.card = card;
    u.online = online;
    u.listIndex = int(m_users.size());
    m_userIndex.insert(card.UserMac, u.listIndex);
    m_users.append(u);
    return m_users.last();
}

// While a refresh window is open, the count is stored but not emitted; the window's timeout emits
// the final value once.
void TQorClient::setOnlineCount(int n)
{
    m_onlineCount = n;
    if (!m_refreshing)
        emit onlineCountChanged(n);
}

// All users from the database start offline. The row flagged as self gets the current mac, address
// and computer name from m_id, and the remark is kept for later saves of the own card.
void TQorClient::LoadRoster()
{
    TRowSet rows;
    m_dm.GetUsers(rows);
    for (int i = 0; i < rows.size(); ++i) {
        const bool isSelf = rows.integer(i, QStringLiteral("UserIsSelf")) == 1;
        TUserCard card = cardFromRow(rows, i);
        // A non-self row carrying this client's mac key is skipped, so the own mac can only belong
        // to the self entry.
        if (!isSelf && card.UserMac == m_id.macKey)
            continue;
        if (isSelf) {
            card.UserMac = m_id.macKey;
            card.UserIP = m_id.localIp;
            card.UserPCName = m_id.hostName;
            m_remark = rows.text(i, QStringLiteral("UserRemark"));
        }
        // For a repeated mac the first row wins.
        if (m_userIndex.contains(card.UserMac))
            continue;
        addUser(card, false);
        if (isSelf)
            m_ownIndex = int(m_users.size()) - 1;
    }
    // Without a stored self row a default own card is made, with head 2, the host name as user
    // name and gender -1, and saved as self.
    if (m_ownIndex < 0) {
        TUserCard own;
        own.UserName = m_id.hostName;
        own.UserPCName = m_id.hostName;
        own.UserMac = m_id.macKey;
        own.UserIP = m_id.localIp;
        own.UserHead = QStringLiteral("2");
        own.UserBirthday = TDateTime::now();
        own.UserGender = -1;
        own.status = kStatusOnline;
        addUser(own, false);
        m_ownIndex = int(m_users.size()) - 1;
        m_dm.SaveUser(own, QString(), true);
    }
    TUserObject &self = m_users[m_ownIndex];
    self.online = true;
    determineHead(self);
    // The own user is always online and counted, so with nobody else online the count becomes 1.
    setOnlineCount(m_onlineCount + 1);
    emit userOnline(self.card.UserMac);

    // Dropped groups are still added to the list and the index, so their ids stay known, but they
    // get no members and no groupAdded signal; live groups start with only this client as member.
    m_dm.GetGroups(2, rows);
    for (int i = 0; i < rows.size(); ++i) {
        TGroupEntry g;
        g.card = groupFromRow(rows, i);
        g.dropped = rows.integer(i, QStringLiteral("DelFlag")) == 1;
        // Rows with an empty id or an id already loaded are skipped.
        if (g.card.GroupID.isEmpty() || m_groupIndex.contains(g.card.GroupID))
            continue;
        if (!g.dropped)
            g.members << m_id.macKey;
        m_groupIndex.insert(g.card.GroupID, int(m_groups.size()));
        m_groups.append(g);
        if (!g.dropped)
            emit groupAdded(g.card.GroupID);
    }
    // Loading counts as a refresh, so a manual Refresh right after loading is held back by the
    // guard time.
    m_lastRefreshMs = clock().steadyMs();
}

// Ids of live groups, each followed by a comma, e.g. "g1,g2,"; the trailing empty part is skipped
// by ApplyMemberships on the receiving side.
QString TQorClient::ownGroupsText() const
{
    QString text;
    for (const TGroupEntry &g : m_groups)
        if (!g.dropped)
            text += g.card.GroupID + QLatin1Char(',');
    return text;
}

// A bare message carries only the header and goes out even before the own entry exists. With the
// card, the own card first takes the current status and the identity's mac, address and computer
// name, then the group list goes in the text and the encoded card in the user-card slot.
void TQorClient::BroadcastPresence(int type, bool withCard)
{
    if (!withCard) {
        sendMessage(quint16(type), m_id.broadcast, QString(), QString());
        return;
    }
    if (m_ownIndex < 0)
        return;
    TUserCard &own = m_users[m_ownIndex].card;
    own.status = m_status;
    own.UserMac = m_id.macKey;
    own.UserIP = m_id.localIp;
    own.UserPCName = m_id.hostName;
    sendMessage(quint16(type), m_id.broadcast, QString(), ownGroupsText(), QByteArray(), encodeUserCard(own),
                encodeFontBlock(TFontBlock::defaultBlock()));
}

QString TQorClient::userHeadFolder() const
{
    return paths::userHeadFolder();
}

// Unsafe names and a full queue are ignored, as is a second request for the same local file from
// the same peer. The peer-side path is always the relative Windows-style head folder path, while
// the local file goes into this client's head folder.
void TQorClient::queueDownload(const TUserObject &u, const QString &name, int purpose)
{
    if (!isPlainName(name) || m_downloads.size() >= kMaxQueuedDownloads)
        return;
    THeadDownload d{u.card.UserIP, userHeadFolder() + name,
                    QStringLiteral(".\\QorData\\UserHead\\") + name, u.listIndex, purpose};
    for (const THeadDownload &q : std::as_const(m_downloads))
        if (q.localFile == d.localFile && q.peerIp == d.peerIp)
            return;
    QDir().mkpath(userHeadFolder());
    m_downloads.append(d);
    emit headDownloadQueued();
    startNextDownload();
}

bool TQorClient::backgroundBusy() const
{
    return m_background && m_background->active();
}

// Any running service is stopped first. On success, the peer file port is kept for downloads, the
// own head and photo are published, and the background client is made; downloads queued before the
// service existed start right away.
bool TQorClient::startFileService(const QHostAddress &bindAddress, quint16 port, quint16 peerFilePort)
{
    stopFileService();
    m_fileServer = std::make_unique<TFileSendServer>();
    m_fileServer->SetBindAddress(bindAddress);
    m_fileServer->SetPort(port);
    if (!m_fileServer->SetActive(true)) {
        m_fileServer.reset();
        return false;
    }
    m_peerFilePort = peerFilePort;
    publishOwnFiles();
    m_background = std::make_unique<TFileSendClient>();
    connect(m_background.get(), &TFileSendClient::OnEnd, this,
            [this](const QString &local, const QString &, int code, int purpose, int context) {
                backgroundEnded(local, code, purpose, context);
            });
    startNextDownload();
    return true;
}

// The background client is destroyed before the server, and the published list is cleared since
// the publications went with the server.
void TQorClient::stopFileService()
{
    m_background.reset();
    if (m_fileServer) {
        m_fileServer->SetActive(false);
        m_fileServer.reset();
    }
    m_published.clear();
}

// The own head and photo are the only files of the head folder others may
// fetch; the cached heads of other users are not served.
void TQorClient::publishOwnFiles()
{
    // Paths published earlier are withdrawn first, so a changed head or photo name does not leave
    // the old file served; then the current names, if plain, are published again.
    if (!m_fileServer)
        return;
    for (const QString &p : std::as_const(m_published))
        m_fileServer->publications().unpublish(p);
    m_published.clear();
    for (const QString &name : {ownCard().UserInHead.trimmed(), ownCard().UserPhoto.trimmed()}) {
        if (isPlainName(name)) {
            m_published << userHeadFolder() + name;
            m_fileServer->publications().publish(m_published.last());
        }
    }
}

// Runs one download at a time. Entries are taken from the front until one starts; an entry whose
// start fails is dropped, not requeued.
void TQorClient::startNextDownload()
{
    if (!m_background || m_background->active())
        return;
    while (!m_downloads.isEmpty()) {
        const THeadDownload d = m_downloads.takeFirst();
        if (m_background->Start(d.peerIp, m_peerFilePort, d.peerFile, d.localFile, d.purpose, d.listIndex))
            return;
    }
}

// The context is the user's listIndex given to Start, and a context outside m_users is ignored.
// Code 1 is treated as success; purpose 2 is a head picture, purpose 3 a photo.
void TQorClient::backgroundEnded(const QString &localFile, int code, int purpose, int context)
{
    // Index 0 is a user like any other.
    TUserObject *u = context >= 0 && context < m_users.size() ? &m_users[context] : nullptr;
    if (code == 1 && u) {
        if (purpose == 2) {
            // A fresh download replaces any older small copy.
            const int index = smallHeadIndex(localFile, true);
            if (index >= 0) {
                u->headIndex = index;
                emit headChanged(u->card.UserMac);
            }
        } else if (purpose == 3) {
            emit photoReceived(u->card.UserMac, localFile);
        }
    }
    // The next download is started from the event loop rather than inside the client's OnEnd
    // emission.
    QTimer::singleShot(0, this, &TQorClient::startNextDownload);
}

// Image indices from kFirstCustomImage upward map into the list of small head files, e.g.
// kFirstCustomImage + 1 gives the second one; any other index gives an empty string.
QString TQorClient::headImage(int index) const
{
    const int i = index - kFirstCustomImage;
    return i >= 0 && i < m_customHeads.size() ? m_customHeads.at(i) : QString();
}

// Static wrapper so callers outside this file use the same parsing and fallback to head 2.
int TQorClient::builtInHeadNumber(const QString &userHead)
{
    return builtInHead(userHead);
}

// Only an existing file with a plain name gets an image index; an existing small copy is reused
// rather than rebuilt.
int TQorClient::customHeadIndex(const QString &name)
{
    const QString file = userHeadFolder() + name;
    if (!isPlainName(name) || !QFileInfo(file).isFile())
        return -1;
    return smallHeadIndex(file, false);
}

// The 20 x 20 copy of a head picture is named like it with "1" for its first
// character, in the same folder.
QString TQorClient::smallHeadFile(const QString &headFile)
{
    // Replaces the first character of the file name with "1", e.g. "<folder>/abc.png" gives
    // "<folder>/1bc.png".
    const QFileInfo fi(headFile);
    return fi.absolutePath() + QStringLiteral("/1") + fi.fileName().mid(1);
}

// Returns -1 when the picture cannot be loaded or the small copy cannot be saved. Each small file
// gets one slot in m_customHeads, added on first use, so its image index stays the same on later
// calls.
int TQorClient::smallHeadIndex(const QString &headFile, bool rewrite)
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

// Groups use the group image and unknown keys the default built-in head. An online user with a
// chosen head keeps it; otherwise a custom picture on disk is used when it loads, else the
// built-in number.
int TQorClient::contactImage(const TRecentContact &c)
{
    if (c.isGroup)
        return kGroupImage;
    const TUserObject *u = user(c.key);
    if (!u)
        return builtInHead(QString());
    if (u->online && u->headIndex >= 0)
        return u->headIndex;
    const int custom = customHeadIndex(u->card.UserInHead.trimmed());
    return custom >= 0 ? custom : builtInHead(u->card.UserHead);
}

// Three cases for the head: the custom file is on disk, so it is used when it loads; the name is
// plain but the file is missing, so a built-in head is shown and the file is fetched; or there is
// no usable name, so the built-in head is used.
void TQorClient::determineHead(TUserObject &u)
{
    const bool own = u.card.UserMac == m_id.macKey;
    const QString name = u.card.UserInHead.trimmed();
    const QString file = userHeadFolder() + name;
    if (isPlainName(name) && QFileInfo(file).isFile()) {
        const int custom = customHeadIndex(name);
        // A file that does not load leaves the built-in head.
        u.headIndex = custom >= 0 ? custom : builtInHead(u.card.UserHead);
    } else if (isPlainName(name)) {
        // A head already chosen is kept while the new picture downloads; backgroundEnded sets the
        // new index when it arrives. The own head and photo are never downloaded.
        if (u.headIndex < 0)
            u.headIndex = builtInHead(u.card.UserHead);
        if (!own)
            queueDownload(u, name, 2);
    } else {
        u.headIndex = builtInHead(u.card.UserHead);
    }
    const QString photo = u.card.UserPhoto.trimmed();
    // A photo is fetched only when its plain-named file is not already in the head folder.
    if (!own && isPlainName(photo) && !QFileInfo::exists(userHeadFolder() + photo))
        queueDownload(u, photo, 3);
}

// Returns true only when the user comes online by this call, as a new user or one held offline.
// Cards with this client's mac or an empty mac change nothing; a new mac is saved, added online
// and counted.
bool TQorClient::ApplyUserCard(const TUserCard &card)
{
    if (card.UserMac == m_id.macKey || card.UserMac.trimmed().isEmpty())
        return false;
    TUserObject *u = userEntry(card.UserMac);
    if (!u) {
        m_dm.SaveUser(card, QString(), false);
        TUserObject &added = addUser(card, true);
        setOnlineCount(m_onlineCount + 1);
        determineHead(added);
        emit userOnline(card.UserMac);
        return true;
    }
    // The held card is copied because u->card is replaced below and the old department and file
    // names are still needed.
    const TUserCard held = u->card;
    bool changed = false;
    bool redetermine = false;

    // Custom head: kept while the same file is here; otherwise replaced.
    const QString heldHead = held.UserInHead.trimmed();
    const QString newHead = card.UserInHead.trimmed();
    // If either card names a custom head, the held head counts as unchanged only when the names
    // match and the file is present. Otherwise the old file and its small copy are deleted, e.g.
    // held "ab.png" and new "cd.png" remove "ab.png" and "1b.png", and the head is determined
    // again.
    if (!heldHead.isEmpty() || !newHead.isEmpty()) {
        const bool same = heldHead == newHead && isPlainName(heldHead) && QFileInfo(userHeadFolder() + heldHead).isFile();
        if (!same) {
            if (isPlainName(heldHead)) {
                QFile::remove(userHeadFolder() + heldHead);
                QFile::remove(smallHeadFile(userHeadFolder() + heldHead));
            }
            changed = redetermine = true;
        }
    } else if (differs(held.UserHead, card.UserHead)) {
        // Without custom heads on either side, only the built-in head text decides, ignoring
        // whitespace.
        changed = redetermine = true;
    }
    // Photo
    const QString heldPhoto = held.UserPhoto.trimmed();
    const QString newPhoto = card.UserPhoto.trimmed();
    // The photo counts as changed when its name differs or the new one is not on disk; the old
    // file is deleted only when the name differs.
    if (heldPhoto != newPhoto || (!newPhoto.isEmpty() && !QFileInfo::exists(userHeadFolder() + newPhoto))) {
        if (isPlainName(heldPhoto) && heldPhoto != newPhoto)
            QFile::remove(userHeadFolder() + heldPhoto);
        changed = true;
    }
    // Status is compared too, so a status change alone saves the card and raises userChanged.
    changed = changed || differs(held.UserName, card.UserName) || differs(held.UserIP, card.UserIP) ||
              differs(held.UserPCName, card.UserPCName) || differs(held.UserGroup, card.UserGroup) ||
              differs(held.UserSign, card.UserSign) || differs(held.UserHomePhone, card.UserHomePhone) ||
              differs(held.UserOfficePhoto, card.UserOfficePhoto) || differs(held.UserSim, card.UserSim) ||
              differs(held.UserFax, card.UserFax) || differs(held.UserMail, card.UserMail) ||
              held.UserBirthday != card.UserBirthday || held.UserGender != card.UserGender ||
              held.UserLike != card.UserLike || held.status != card.status;
    if (changed)
        m_dm.SaveUser(card, QString(), false);
    // The card is stored even when nothing counted as changed, so padding and untrimmed text
    // follow the latest card.
    u->card = card;
    // A head change resets the index so a built-in head shows until the new picture loads; a photo
    // name change alone reruns determineHead only to fetch the new photo.
    if (redetermine || (changed && heldPhoto != newPhoto)) {
        if (redetermine)
            u->headIndex = -1;
        determineHead(*u);
    }
    // For a user already online, a change raises userChanged with the department held before the
    // change and memberUpdated for each live group it belongs to; the result is false since nobody
    // came online.
    if (u->online) {
        if (changed) {
            emit userChanged(card.UserMac, departmentOf(held));
            for (const TGroupEntry &g : std::as_const(m_groups))
                if (!g.dropped && g.members.contains(card.UserMac))
                    emit memberUpdated(g.card.GroupID, card.UserMac);
        }
        return false;
    }
    // A user held offline comes online and is counted; its head is chosen again if MarkOffline or
    // Refresh cleared it.
    u->online = true;
    setOnlineCount(m_onlineCount + 1);
    if (u->headIndex < 0)
        determineHead(*u);
    emit userOnline(card.UserMac);
    return true;
}

void TQorClient::removeMemberEverywhere(const QString &mac)
{
    // Groups that do not list the mac are left alone and raise no signal.
    for (TGroupEntry &g : m_groups) {
        if (g.members.removeAll(mac) > 0)
            emit memberRemoved(g.card.GroupID, mac);
    }
}

// The own mac, unknown macs and users already offline return false, so the count never drops twice
// for one user. The user stays in the roster; only its online flag and head index are cleared, and
// it leaves every group.
bool TQorClient::MarkOffline(const QString &mac)
{
    if (mac == m_id.macKey)
        return false;
    TUserObject *u = userEntry(mac);
    if (!u || !u->online)
        return false;
    stopBlink(mac);
    u->online = false;
    u->headIndex = -1;
    setOnlineCount(m_onlineCount - 1);
    emit userOffline(mac, departmentOf(u->card));
    removeMemberEverywhere(mac);
    return true;
}

// Takes comma-separated group ids; empty ids, unknown groups and dropped groups are skipped. A new
// member raises memberAdded, an existing one memberUpdated, and the result says whether any listed
// group was known here.
bool TQorClient::ApplyMemberships(const QString &mac, const QString &groupsText)
{
    bool any = false;
    for (const QString &part : groupsText.split(QLatin1Char(','))) {
        const QString id = part.trimmed();
        TGroupEntry *g = id.isEmpty() ? nullptr : groupEntry(id);
        if (!g || g->dropped)
            continue;
        if (g->members.contains(mac)) {
            emit memberUpdated(id, mac);
        } else {
            g->members << mac;
            emit memberAdded(id, mac);
        }
        any = true;
    }
    return any;
}

bool TQorClient::AcceptSender(const QString &mac, const QString &sourceIp)
{
    if (mac == m_id.macKey)
        return true;
    TUserObject *u = userEntry(mac);
    if (!u)
        return false;
    if (u->online)
        return true;
    TUserCard card = u->card;
    card.UserIP = sourceIp;
    ApplyUserCard(card);
    return true;
}

std::optional<TUserCard> TQorClient::FindUserByIP(const QString &ip) const
{
    // Searches from the last added user backwards, so when two users share an address the one
    // added most recently is returned.
    for (auto it = m_users.crbegin(); it != m_users.crend(); ++it)
        if (it->card.UserIP == ip)
            return it->card;
    return std::nullopt;
}

std::optional<TUserCard> TQorClient::GetUserCard(const QString &mac) const
{
    const TUserObject *u = user(mac);
    return u ? std::optional<TUserCard>(u->card) : std::nullopt;
}

QString TQorClient::departmentOf(const TUserCard &card)
{
    const QString d = card.UserGroup.trimmed();
    return d.isEmpty() ? QStringLiteral("未分组") : d;
}

// Counts online users other than the own entry, per department, with an empty department counted
// under the fallback name.
QMap<QString, int> TQorClient::departmentCounts() const
{
    QMap<QString, int> counts;
    for (const TUserObject &u : m_users)
        if (u.online && u.listIndex != m_ownIndex)
            ++counts[departmentOf(u.card)];
    return counts;
}

// With status 1, name "alpha" and computer "box1" this gives "alpha(box1)"; with a status that has
// a label, the label follows the name instead of the computer name.
QString TQorClient::nodeText(const TUserCard &card)
{
    const QString mark = statusWord(card.status);
    return card.UserName + (mark.isEmpty() ? QLatin1Char('(') + card.UserPCName + QLatin1Char(')') : mark);
}

// ---- recent contacts -----------------------------------------------------------

void TQorClient::AddRecentContact(const QString &key, const QString &name, bool isGroup, bool atLoad)
{
    // Loading appends rows in stored order up to kRecentMax without removing repeats. A live call
    // moves the key to the front, dropping any older entry with that key, and trims the list to
    // kRecentMax; the change signal is raised on every call, including each loaded row.
    if (atLoad) {
        if (m_recent.size() < kRecentMax)
            m_recent.append({key, name, isGroup});
    } else {
        m_recent.removeIf([&](const TRecentContact &c) { return c.key == key; });
        m_recent.prepend({key, name, isGroup});
        while (m_recent.size() > kRecentMax)
            m_recent.removeLast();
    }
    emit recentContactsChanged();
}

// A failed query leaves the list as it was and raises no signal.
void TQorClient::LoadRecentContacts()
{
    TRowSet rows;
    if (!m_dm.GetRecentContacts(kRecentMax, rows))
        return;
    for (int i = 0; i < rows.size(); ++i)
        AddRecentContact(rows.text(i, QStringLiteral("Mac")), rows.text(i, QStringLiteral("UserName")),
                         rows.integer(i, QStringLiteral("IsGroup")) == 1, true);
}

// ---- own card ------------------------------------------------------------------

void TQorClient::SetStatus(int status)
{
    // Only statuses 1 to 5 are accepted, and only once the own entry exists. m_status is set
    // before the broadcast because BroadcastPresence copies it into the own card.
    if (status < 1 || status > 5 || m_ownIndex < 0)
        return;
    m_status = status;
    // Going invisible sends a bare offline message, while any other status sends the full card.
    if (status == kStatusInvisible)
        BroadcastPresence(mtOffline, false);
    else
        BroadcastPresence(mtUserInfo, true);
    m_users[m_ownIndex].card.status = status;
    emit statusChanged(status);
    emit ownCardChanged();
}

// The signature is cut to 80 characters and saved together with the remark kept from loading;
// nothing is broadcast while invisible.
void TQorClient::SetSignature(const QString &sign)
{
    if (m_ownIndex < 0)
        return;
    TUserCard &own = m_users[m_ownIndex].card;
    own.UserSign = sign.left(80);
    m_dm.SaveUser(own, m_remark, true);
    if (m_status != kStatusInvisible)
        BroadcastPresence(mtUserInfo, true);
    emit ownCardChanged();
}

void TQorClient::UpdateOwnCard(const TUserCard &card)
{
    // Mac, address, computer name and status are kept from the current own card, since they come
    // from the identity and SetStatus rather than from the edited card. The own files are
    // published again because the head or photo name may have changed.
    if (m_ownIndex < 0)
        return;
    TUserCard &own = m_users[m_ownIndex].card;
    const TUserCard keep = own;
    own = card;
    own.UserMac = keep.UserMac;
    own.UserIP = keep.UserIP;
    own.UserPCName = keep.UserPCName;
    own.status = keep.status;
    m_dm.SaveUser(own, m_remark, true);
    publishOwnFiles();
    if (m_status != kStatusInvisible)
        BroadcastPresence(mtUserInfo, true);
    emit ownCardChanged();
}

// ---- refresh -------------------------------------------------------------------

bool TQorClient::Refresh()
{
    // A second refresh within the guard time is ignored, e.g. with a 10000 ms guard, a last
    // refresh at 5000 and a call at 12000, the 7000 ms gap is too short; the time set by
    // LoadRoster counts as a last refresh.
    const qint64 now = clock().steadyMs();
    if (m_lastRefreshMs >= 0 && now - m_lastRefreshMs < m_timings.refreshGuardMs)
        return false;
    m_lastRefreshMs = now;
    m_refreshing = true;
    stopBlink(QString());
    // Every other user is marked offline with its head cleared, and every live group is cut back
    // to this client; answers to the query bring users back through the usual card handling during
    // the window.
    for (TUserObject &u : m_users) {
        if (u.listIndex == m_ownIndex || !u.online)
            continue;
        u.online = false;
        u.headIndex = -1;
    }
    for (TGroupEntry &g : m_groups)
        if (!g.dropped)
            g.members = QStringList{m_id.macKey};
    // Set directly rather than through setOnlineCount so no intermediate count is emitted; the
    // window's timeout emits the final one.
    m_onlineCount = 1;
    emit refreshStarted();
    BroadcastPresence(mtPresenceQuery, true);
    m_refreshWindow.start(m_timings.refreshWindowMs);
    return true;
}

// Alternates two phases on one timer. With no groups queued, it broadcasts the own card, queues
// the positions of live groups and switches to the short spacing; each later tick sends one group
// card, then returns to the long interval. With three live groups and default timings: card at t,
// groups at t+3 s, t+6 s, t+9 s, next card at t+309 s.
void TQorClient::periodicRefresh()
{
    // While invisible nothing is sent, and since the timer is not stopped here it keeps firing at
    // its current interval.
    if (m_status == kStatusInvisible)
        return;
    m_refreshTimer.stop();
    if (m_groupRefreshQueue.isEmpty()) {
        BroadcastPresence(mtUserInfo, true);
        for (int i = 0; i < m_groups.size(); ++i)
            if (!m_groups.at(i).dropped)
                m_groupRefreshQueue << i;
        if (!m_groupRefreshQueue.isEmpty())
            m_refreshTimer.setInterval(m_timings.groupRefreshSpacingMs);
    } else {
        const int i = m_groupRefreshQueue.takeFirst();
        // The position is checked again because the group may have been dropped since it was
        // queued.
        if (i >= 0 && i < m_groups.size() && !m_groups.at(i).dropped)
            sendMessage(mtGroupMember, m_id.broadcast, QString(), QString(), encodeGroupCard(m_groups.at(i).card),
                        QByteArray(), QByteArray(), m_groups.at(i).card.GroupID);
        if (m_groupRefreshQueue.isEmpty())
            m_refreshTimer.setInterval(m_timings.refreshIntervalMs);
    }
    m_refreshTimer.start();
}

bool TQorClient::RemoveGroup(const QString &groupId)
{
    // The group stays in the list and index, marked dropped with no members, so positions held in
    // the group refresh queue still refer to the same groups. Unknown and already dropped groups
    // return false.
    TGroupEntry *g = groupEntry(groupId);
    if (!g || g->dropped)
        return false;
    g->dropped = true;
    g->members.clear();
    m_dm.MarkGroupDeleted(groupId);
    emit groupRemoved(groupId);
    return true;
}

// ---- blinking ------------------------------------------------------------------

void TQorClient::startBlink(const QString &mac)
{
    // A mac already blinking keeps its start time. The timer starts, in the visible phase, only
    // when the first blink begins.
    if (m_blink.contains(mac))
        return;
    m_blink.insert(mac, clock().steadyMs());
    if (!m_blinkTimer.isActive()) {
        m_blinkVisible = true;
        m_blinkTimer.start();
    }
}

// blinkStopped is raised only for keys that were blinking, and the timer stops once no blink
// remains.
void TQorClient::stopBlink(const QString &mac)
{
    // An empty key stops every blink.
    const QStringList keys = mac.isEmpty() ? m_blink.keys() : QStringList{mac};
    for (const QString &k : keys)
        if (m_blink.remove(k))
            emit blinkStopped(k);
    if (m_blink.isEmpty())
        m_blinkTimer.stop();
}

} // namespace qor
