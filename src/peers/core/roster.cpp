// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/roster.h"

#include "common/clock.h"
#include "peers/core/peerrecords.h"
#include "peers/core/peersender.h"
#include "peers/core/peerslog.h"
#include "store/dmoperate.h"
#include "transport/core/udpevents.h"

#include <algorithm>
#include <utility>

namespace qor {

namespace {

// Only statuses 2 to 5 get a bracketed marker; any other status, the online one included, yields
// an empty string, which nodeText reads as "show the computer name instead".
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

// Once this many cards wait in one event-loop turn, storeCard writes them at once instead of
// leaving them for the queued flush.
constexpr int kCardsPerWrite = 200;

// Leading and trailing blanks are ignored, so "Li " and "Li" count as equal and a card differing
// only in padding is not stored again.
bool differs(const QString &a, const QString &b)
{
    return a.trimmed() != b.trimmed();
}

} // namespace

TRoster::TRoster(TDMOperate &dm, const TIdentity &identity, TPeerSender &sender, QObject *parent)
    : QObject(parent), m_dm(dm), m_id(identity), m_sender(sender)
{
    // The timer only runs while some head blinks: startBlink starts it and stopBlink stops it when
    // none is left; each tick flips the phase.
    m_blinkTimer.setInterval(500);
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        m_blinkVisible = !m_blinkVisible;
        emit blinkPhase(m_blinkVisible);
    });
}

TRoster::~TRoster()
{
    // Cards still waiting for the queued flush are written only while the store is open; otherwise
    // they are lost.
    if (m_dm.isOpen())
        flushStoredCards();
}

// ---- lookup ------------------------------------------------------------------

TUserObject *TRoster::userEntry(const QString &mac)
{
    const auto it = m_userIndex.constFind(mac);
    // The pointer goes into m_users, so it is good only until the list next grows.
    return it == m_userIndex.constEnd() ? nullptr : &m_users[*it];
}

const TUserObject *TRoster::user(const QString &mac) const
{
    const auto it = m_userIndex.constFind(mac);
    return it == m_userIndex.constEnd() ? nullptr : &m_users.at(*it);
}

const TUserObject *TRoster::userAt(int listIndex) const
{
    // Out-of-range indexes give null rather than asserting.
    return listIndex >= 0 && listIndex < m_users.size() ? &m_users.at(listIndex) : nullptr;
}

const TUserCard &TRoster::ownCard() const
{
    // Before LoadRoster sets the own index, callers get a static default card, so a reference can
    // always be returned.
    static const TUserCard none;
    return m_ownIndex >= 0 ? m_users.at(m_ownIndex).card : none;
}

void TRoster::setOwnCard(const TUserCard &card)
{
    if (m_ownIndex < 0)
        return;
    // setCard keeps the address index in step. The card is then stored as the own row, together
    // with the remark held now.
    setCard(m_users[m_ownIndex], card);
    saveUser(card, m_remark, true);
}

void TRoster::setOwnStatus(int status)
{
    if (m_ownIndex >= 0)
        m_users[m_ownIndex].card.status = status;
}

const TUserCard &TRoster::syncOwnIdentity()
{
    // The key, address and computer name are written through setCard, so a changed local IP also
    // moves the own user in the address index.
    if (m_ownIndex >= 0) {
        TUserCard own = m_users.at(m_ownIndex).card;
        own.UserMac = m_id.macKey;
        own.UserIP = m_id.localIp;
        own.UserPCName = m_id.hostName;
        setCard(m_users[m_ownIndex], own);
    }
    return ownCard();
}

void TRoster::setFileLists(const QString &mac, const QString &pendingOffers, const QString &receivedFiles)
{
    if (TUserObject *u = userEntry(mac)) {
        u->PendingOffers = pendingOffers;
        u->ReceivedFiles = receivedFiles;
    }
}

void TRoster::setHeadIndex(int listIndex, int headIndex)
{
    if (listIndex >= 0 && listIndex < m_users.size())
        m_users[listIndex].headIndex = headIndex;
}

void TRoster::saveUser(const TUserCard &card, const QString &remark, bool isSelf)
{
    // The store logs its reason; the roster keeps the card in memory either way.
    if (!m_dm.SaveUser(card, remark, isSelf))
        qCWarning(lcPeers) << "the store did not keep the card of" << card.UserMac;
}

void TRoster::storeCard(const TUserCard &card)
{
    // Cards come in bursts (a whole office answering a refresh). One card is
    // written at once; those arriving before this event-loop turn ends are
    // written together in one transaction, a later card replacing an earlier
    // one of the same key.
    if (!m_storeTurnPending) {
        // Example: cards A, B, A arrive in one turn. The first A is written at once and a flush is
        // queued. B is held at position 0 and the second A at position 1. The flush then writes B
        // and A in one transaction.
        saveUser(card, QString(), false);
        m_storeTurnPending = true;
        QMetaObject::invokeMethod(this, &TRoster::flushStoredCards, Qt::QueuedConnection);
        return;
    }
    const auto at = m_cardsToStoreAt.constFind(card.UserMac);
    // A repeated key replaces the waiting card in place, so it keeps its first arrival position.
    if (at != m_cardsToStoreAt.constEnd()) {
        m_cardsToStore[*at] = card;
        return;
    }
    m_cardsToStoreAt.insert(card.UserMac, int(m_cardsToStore.size()));
    m_cardsToStore.append(card);
    // A long backlog is written in slices, so no single write holds the loop up.
    if (m_cardsToStore.size() >= kCardsPerWrite) {
        // The flush clears the pending flag. It is set again so the rest of this turn keeps
        // collecting cards rather than writing the next one singly and queuing a second flush.
        flushStoredCards();
        m_storeTurnPending = true; // the turn's end is still to come
    }
}

void TRoster::flushStoredCards()
{
    // Cleared first, so a card arriving after this flush starts a new turn.
    m_storeTurnPending = false;
    if (m_cardsToStore.isEmpty())
        return;
    // The list is taken out and left empty, and its key index cleared, before any write.
    const QList<TUserCard> cards = std::exchange(m_cardsToStore, {});
    m_cardsToStoreAt.clear();
    Transaction tx(m_dm.connection());
    for (const TUserCard &card : cards)
        saveUser(card, QString(), false);
    // A commit is attempted only when the transaction became active; the saves run either way.
    if (tx.isActive() && !tx.commit())
        qCWarning(lcPeers) << "the store did not keep" << cards.size() << "cards";
}

TUserObject &TRoster::addUser(const TUserCard &card, bool online)
{
    TUserObject u;
    u.card = card;
    u.online = online;
    // The list index is the entry's position after the append; the key and address indexes are
    // filled before it.
    u.listIndex = int(m_users.size());
    m_userIndex.insert(card.UserMac, u.listIndex);
    indexAddress(u.listIndex, card.UserIP, true);
    m_users.append(std::move(u));
    return m_users.last();
}

void TRoster::setCard(TUserObject &u, const TUserCard &card)
{
    // The index moves only when UserIP changed: the old address loses this entry, then the new one
    // gains it.
    if (u.card.UserIP != card.UserIP) {
        indexAddress(u.listIndex, u.card.UserIP, false);
        indexAddress(u.listIndex, card.UserIP, true);
    }
    u.card = card;
}

void TRoster::indexAddress(int listIndex, const QString &ip, bool add)
{
    QList<int> &at = m_addressIndex[ip];
    // The list stays ascending. Example: [2, 7] plus 5 gives [2, 5, 7]. Adding an index already
    // held, or removing one not held, changes nothing.
    const auto it = std::lower_bound(at.begin(), at.end(), listIndex);
    const bool held = it != at.end() && *it == listIndex;
    if (add && !held)
        at.insert(it, listIndex);
    else if (!add && held)
        at.erase(it);
    // operator[] made an entry even for a removal; empty lists are dropped so the hash holds only
    // addresses in use.
    if (at.isEmpty())
        m_addressIndex.remove(ip);
}

void TRoster::countOnline(const TUserObject &u, int delta)
{
    // The own user is never counted in a department.
    if (u.listIndex == m_ownIndex)
        return;
    const QString department = departmentOf(u.card);
    int &n = m_departmentOnline[department];
    n += delta;
    // A department whose count falls to zero is removed, so the hash lists only departments with
    // someone online.
    if (n <= 0)
        m_departmentOnline.remove(department);
}

void TRoster::determineHead(TUserObject &u)
{
    // Without a head keeper the head index stays as it is.
    if (m_heads)
        u.headIndex = m_heads->determineHead(u);
}

void TRoster::setOnlineCount(int n)
{
    m_onlineCount = n;
    // During a refresh the count changes silently; endRefresh announces the final value.
    if (!m_refreshing)
        emit onlineCountChanged(n);
}

// ---- loading -----------------------------------------------------------------

void TRoster::LoadRoster()
{
    QList<TStoredUser> stored;
    // On failure the roster loads whatever the list holds.
    if (!m_dm.GetUsers(stored))
        qCWarning(lcPeers) << "the store did not give the users";
    for (const TStoredUser &s : std::as_const(stored)) {
        TUserCard card = s.card;
        // Loaded cards carry the online status, but addUser marks the users offline.
        card.status = kStatusOnline;
        // Only the self row may carry the own key.
        if (!s.isSelf && card.UserMac == m_id.macKey)
            continue;
        if (s.isSelf) {
            card.UserMac = m_id.macKey;
            card.UserIP = m_id.localIp;
            card.UserPCName = m_id.hostName;
            m_remark = s.remark;
        }
        // Rows beyond the cap (a store from before it) stay unloaded.
        if (m_userIndex.contains(card.UserMac) || (!s.isSelf && peerCount() >= m_userCap))
            continue;
        // Reaching here means the key is new, and either this is the self row, which ignores the
        // cap, or the cap is not reached; for a repeated key the first row wins.
        addUser(card, false);
        if (s.isSelf)
            m_ownIndex = int(m_users.size()) - 1;
    }
    // With no self row in the store, an own card is made from the identity and saved as self.
    if (m_ownIndex < 0) {
        TUserCard own;
        // The column holds 20 characters; host names are often longer.
        own.UserName = m_id.hostName.left(20);
        own.UserPCName = m_id.hostName;
        own.UserMac = m_id.macKey;
        own.UserIP = m_id.localIp;
        own.UserHead = QStringLiteral("2");
        own.UserBirthday = TDateTime::now();
        own.UserGender = -1;
        own.status = kStatusOnline;
        addUser(own, false);
        m_ownIndex = int(m_users.size()) - 1;
        saveUser(own, QString(), true);
    }
    // The own user is always online and adds one to the count, but never to a department.
    TUserObject &self = m_users[m_ownIndex];
    self.online = true;
    determineHead(self);
    setOnlineCount(m_onlineCount + 1);
    emit userOnline(self.card.UserMac);

    loadGroups();
}

void TRoster::LoadRecentContacts()
{
    QList<TRecentContactRow> rows;
    // If the store fails, no contacts are loaded and no signal is sent.
    if (!m_dm.GetRecentContacts(kRecentMax, rows))
        return;
    // With atLoad set, the rows keep the store's order and anything past kRecentMax is dropped.
    for (const TRecentContactRow &r : std::as_const(rows))
        AddRecentContact(r.key, r.name, r.isGroup, true);
}

// ---- cards -------------------------------------------------------------------

bool TRoster::isForeignCard(const TUserCard &card) const
{
    // Keys that are blank after trimming are treated like the own key.
    return card.UserMac != m_id.macKey && !card.UserMac.trimmed().isEmpty();
}

bool TRoster::ApplyUserCard(const TUserCard &card, const QString &sourceIp)
{
    // A card its user sent himself; a relayed one comes from the relaying
    // client, the server's from no LAN address at all.
    const bool fromOwnAddress = !sourceIp.isEmpty() && sourceIp == card.UserIP && sourceIp != m_id.localIp;
    return applyCard(card, sourceIp, fromOwnAddress);
}

bool TRoster::applyCard(const TUserCard &card, const QString &sourceIp, bool onLan)
{
    if (!isForeignCard(card))
        return false;
    TUserObject *u = userEntry(card.UserMac);
    // A user heard from his own LAN address keeps that card; relayed or server cards for him are
    // ignored.
    if (u && u->onLan && !onLan)
        return false;
    if (!u) {
        if (peerCount() >= m_userCap) {
            // The warning is logged once per roster; the flag is never reset.
            if (!std::exchange(m_capReported, true))
                qCWarning(lcPeers) << "the roster holds" << m_userCap << "users; cards with new keys are dropped";
            return false;
        }
        // New users are always stored, and come online at once with their department and total
        // counted.
        storeCard(card);
        TUserObject &added = addUser(card, true);
        added.cardSource = sourceIp;
        added.onLan = onLan;
        countOnline(added, 1);
        setOnlineCount(m_onlineCount + 1);
        determineHead(added);
        emit userOnline(card.UserMac);
        return true;
    }
    // The old card is copied before setCard overwrites it, for the comparison and for the old
    // department.
    const TUserCard held = u->card;
    const THeadKeeper::Change pictures = m_heads ? m_heads->picturesChanged(held, card) : THeadKeeper::Change();
    // Text fields are compared trimmed, and birthday, gender, UserLike and status exactly.
    // Pictures go through the head keeper. UserP2PIP and UserP2PPort are not compared.
    const bool changed = pictures.changed || differs(held.UserName, card.UserName) ||
                         differs(held.UserIP, card.UserIP) || differs(held.UserPCName, card.UserPCName) ||
                         differs(held.UserGroup, card.UserGroup) || differs(held.UserSign, card.UserSign) ||
                         differs(held.UserHomePhone, card.UserHomePhone) ||
                         differs(held.UserOfficePhoto, card.UserOfficePhoto) || differs(held.UserSim, card.UserSim) ||
                         differs(held.UserFax, card.UserFax) || differs(held.UserMail, card.UserMail) ||
                         held.UserBirthday != card.UserBirthday || held.UserGender != card.UserGender ||
                         held.UserLike != card.UserLike || held.status != card.status;
    // Only a changed card is stored, but the card is always applied in memory, so a padding-only
    // difference is held but not written.
    if (changed)
        storeCard(card);
    // The department count moves with the user: taken from the old card's department, then added
    // under the new one.
    if (u->online)
        countOnline(*u, -1);
    setCard(*u, card);
    if (u->online)
        countOnline(*u, 1);
    u->cardSource = sourceIp;
    u->onLan = onLan;
    // A changed head forces its index to be found again; a photo to fetch alone still re-runs
    // determineHead.
    if (pictures.headChanged || pictures.photoToFetch) {
        if (pictures.headChanged)
            u->headIndex = -1;
        determineHead(*u);
    }
    // An already online user only gets signals when the card changed; the result is false because
    // nobody came online.
    if (u->online) {
        if (changed) {
            emit userChanged(card.UserMac, departmentOf(held));
            for (const TGroupEntry &g : std::as_const(m_groups))
                if (!g.dropped && g.members.contains(card.UserMac))
                    emit memberUpdated(g.card.GroupID, card.UserMac);
        }
        return false;
    }
    u->online = true;
    countOnline(*u, 1);
    setOnlineCount(m_onlineCount + 1);
    // A head index kept from before is reused.
    if (u->headIndex < 0)
        determineHead(*u);
    emit userOnline(card.UserMac);
    return true;
}

bool TRoster::MarkOffline(const QString &mac)
{
    // The own user never goes offline.
    if (mac == m_id.macKey)
        return false;
    TUserObject *u = userEntry(mac);
    // Unknown or already offline users give false and no signal.
    if (!u || !u->online)
        return false;
    stopBlink(mac);
    countOnline(*u, -1);
    u->online = false;
    // The head is found again when the user comes back.
    u->headIndex = -1;
    setOnlineCount(m_onlineCount - 1);
    emit userOffline(mac, departmentOf(u->card));
    removeMemberEverywhere(mac);
    return true;
}

bool TRoster::AcceptSender(const QString &mac, const QString &sourceIp)
{
    // The own key is always accepted.
    if (mac == m_id.macKey)
        return true;
    TUserObject *u = userEntry(mac);
    // Unknown senders are rejected; a known user who is offline is brought online.
    if (!u)
        return false;
    if (u->online)
        return true;
    TUserCard card = u->card;
    // The held card is reused with the source as its address, and applied with the user's own
    // onLan flag, so the LAN check cannot reject it.
    card.UserIP = sourceIp;
    // A message proves the sender is there, not where he is: one relayed by
    // the rendezvous client comes from his public address.
    applyCard(card, sourceIp, u->onLan);
    // True even when applyCard changed nothing.
    return true;
}

void TRoster::setPublicAddress(const QString &mac, const QString &ip, int port)
{
    if (TUserObject *u = userEntry(mac)) {
        // Written directly rather than through setCard: the address index and the store are
        // untouched, and unknown keys are ignored.
        u->card.UserP2PIP = ip;
        u->card.UserP2PPort = port;
    }
}

std::optional<TUserCard> TRoster::FindUserByIP(const QString &ip) const
{
    const auto it = m_addressIndex.constFind(ip);
    if (it == m_addressIndex.constEnd() || it->isEmpty())
        return std::nullopt;
    // The last entry is the highest list index, which is the latest added user. Example: [3, 9]
    // gives the user at 9.
    return m_users.at(it->last()).card;
}

std::optional<TUserCard> TRoster::GetUserCard(const QString &mac) const
{
    const TUserObject *u = user(mac);
    return u ? std::optional<TUserCard>(u->card) : std::nullopt;
}

// ---- refresh -----------------------------------------------------------------

void TRoster::beginRefresh()
{
    m_refreshing = true;
    // An empty key stops every blink.
    stopBlink(QString());
    // Other users go offline without userOffline signals and lose their head index, so answers to
    // the refresh bring them back through applyCard.
    for (TUserObject &u : m_users) {
        if (u.listIndex == m_ownIndex || !u.online)
            continue;
        u.online = false;
        u.headIndex = -1;
    }
    m_departmentOnline.clear();
    for (TGroupEntry &g : m_groups)
        if (!g.dropped)
            g.members = QStringList{m_id.macKey};
    // One: the own user, who stays online.
    m_onlineCount = 1;
}

void TRoster::endRefresh()
{
    m_refreshing = false;
    // Emitted even when the count did not change during the refresh.
    emit onlineCountChanged(m_onlineCount);
}

// ---- views -------------------------------------------------------------------

QString TRoster::departmentOf(const TUserCard &card)
{
    const QString d = card.UserGroup.trimmed();
    return d.isEmpty() ? QStringLiteral("未分组") : d;
}

QMap<QString, int> TRoster::departmentCounts() const
{
    QMap<QString, int> counts;
    // Copying into a QMap returns the departments sorted by name.
    for (auto it = m_departmentOnline.cbegin(); it != m_departmentOnline.cend(); ++it)
        counts.insert(it.key(), it.value());
    return counts;
}

QString TRoster::nodeText(const TUserCard &card)
{
    const QString mark = statusWord(card.status);
    // Example: name "Wang", computer "PC-7", status 1 gives "Wang(PC-7)"; status 3 gives
    // "Wang[忙碌]".
    return card.UserName + (mark.isEmpty() ? QLatin1Char('(') + card.UserPCName + QLatin1Char(')') : mark);
}

void TRoster::AddRecentContact(const QString &key, const QString &name, bool isGroup, bool atLoad)
{
    if (atLoad) {
        // At load, rows are appended in the given order without checking for repeated keys.
        if (m_recent.size() < kRecentMax)
            m_recent.append({key, name, isGroup});
    } else {
        // Live use moves the key to the front. Example: [A, B, C] plus B gives [B, A, C]; the list
        // is then cut to kRecentMax.
        m_recent.removeIf([&](const TRecentContact &c) { return c.key == key; });
        m_recent.prepend({key, name, isGroup});
        while (m_recent.size() > kRecentMax)
            m_recent.removeLast();
    }
    // Emitted even when a loaded row was dropped over the limit.
    emit recentContactsChanged();
}

// ---- blinking ----------------------------------------------------------------

void TRoster::startBlink(const QString &mac)
{
    // A head already blinking keeps its start time.
    if (m_blink.contains(mac))
        return;
    m_blink.insert(mac, clock().steadyMs());
    // The first blink starts the timer in the visible phase.
    if (!m_blinkTimer.isActive()) {
        m_blinkVisible = true;
        m_blinkTimer.start();
    }
}

void TRoster::stopBlink(const QString &mac)
{
    // An empty key stops every blink.
    const QStringList keys = mac.isEmpty() ? m_blink.keys() : QStringList{mac};
    // blinkStopped is emitted only for keys that were actually blinking.
    for (const QString &k : keys)
        if (m_blink.remove(k))
            emit blinkStopped(k);
    // The phase is not reset here; startBlink sets it visible again.
    if (m_blink.isEmpty())
        m_blinkTimer.stop();
}

} // namespace qor
