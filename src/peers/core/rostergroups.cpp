// SPDX-License-Identifier: GPL-3.0-or-later
// The roster's group list: held groups, their members, and the memberships
// presence messages announce.
#include "peers/core/peerslog.h"
#include "peers/core/roster.h"
#include "store/dmoperate.h"

namespace qor {

// Looks up the group's position in m_groups through m_groupIndex and returns a pointer into
// m_groups, or nullptr for an unknown ID. Dropped groups are found too, so callers must check
// dropped themselves. The pointer can be left dangling once m_groups reallocates on append.
TGroupEntry *TRoster::groupEntry(const QString &groupId)
{
    const auto it = m_groupIndex.constFind(groupId);
    return it == m_groupIndex.constEnd() ? nullptr : &m_groups[*it];
}

const TGroupEntry *TRoster::group(const QString &groupId) const
{
    const auto it = m_groupIndex.constFind(groupId);
    return it == m_groupIndex.constEnd() ? nullptr : &m_groups.at(*it);
}

void TRoster::loadGroups()
{
    QList<TStoredGroup> groups;
    if (!m_dm.GetGroups(2, groups))
        qCWarning(lcPeers) << "the store did not give the groups";
    for (const TStoredGroup &s : std::as_const(groups)) {
        TGroupEntry g;
        g.card = s.card;
        g.dropped = s.dropped;
        g.creator = s.creatorKey;
        // Empty IDs and IDs already indexed are skipped, so the first stored entry for an ID wins
        // and each ID maps to exactly one slot.
        if (g.card.GroupID.isEmpty() || m_groupIndex.contains(g.card.GroupID))
            continue;
        // A held group starts with the local key as its only member. A dropped group keeps its
        // slot with no members, so its ID still resolves.
        if (!g.dropped)
            g.members << m_id.macKey;
        // The size before the append is the position the new entry will take.
        m_groupIndex.insert(g.card.GroupID, int(m_groups.size()));
        m_groups.append(g);
        if (!g.dropped)
            emit groupAdded(g.card.GroupID);
    }
}

// Each live group's ID followed by a comma. For example, groups g1 and g2 give "g1,g2,", and the
// text is empty when no group is held. ApplyMemberships skips the empty part after the last comma.
QString TRoster::ownGroupsText() const
{
    QString text;
    for (const TGroupEntry &g : m_groups)
        if (!g.dropped)
            text += g.card.GroupID + QLatin1Char(',');
    return text;
}

// Emits memberRemoved once for each group that held the key. Dropped groups have no members, so
// they never emit.
void TRoster::removeMemberEverywhere(const QString &mac)
{
    for (TGroupEntry &g : m_groups) {
        if (g.members.removeAll(mac) > 0)
            emit memberRemoved(g.card.GroupID, mac);
    }
}

// For example, "g1, g2," tries g1 and g2 and skips the empty tail. Unknown or dropped IDs are
// ignored. The result is true if at least one live group took or refreshed the member.
bool TRoster::ApplyMemberships(const QString &mac, const QString &groupsText)
{
    bool any = false;
    for (const QString &part : groupsText.split(QLatin1Char(','))) {
        const QString id = part.trimmed();
        if (!id.isEmpty() && addMember(id, mac))
            any = true;
    }
    return any;
}

// The group is marked dropped, not erased, so the positions in m_groupIndex stay valid. A store
// failure is only logged, and the group is still treated as removed.
bool TRoster::RemoveGroup(const QString &groupId)
{
    TGroupEntry *g = groupEntry(groupId);
    if (!g || g->dropped)
        return false;
    g->dropped = true;
    g->members.clear();
    if (!m_dm.MarkGroupDeleted(groupId))
        qCWarning(lcPeers) << "the store did not mark group" << groupId << "deleted";
    emit groupRemoved(groupId);
    return true;
}

bool TRoster::addGroup(const TGroupCard &card)
{
    TGroupEntry *g = groupEntry(card.GroupID);
    // A live ID is refused. A dropped one is revived in its old slot.
    if (g && !g->dropped)
        return false;
    if (!g) {
        // Dropped entries still count toward kGroupCap.
        if (card.GroupID.isEmpty() || m_groups.size() >= kGroupCap)
            return false;
        m_groupIndex.insert(card.GroupID, int(m_groups.size()));
        m_groups.append(TGroupEntry());
        g = &m_groups.last();
    }
    g->card = card;
    g->dropped = false;
    g->members = QStringList{m_id.macKey};
    emit groupAdded(card.GroupID);
    return true;
}

// The card is updated even for a dropped group, but only a live group signals. An equal card
// changes nothing.
void TRoster::setGroupCard(const TGroupCard &card)
{
    TGroupEntry *g = groupEntry(card.GroupID);
    if (!g || g->card == card)
        return;
    g->card = card;
    if (!g->dropped)
        emit groupChanged(card.GroupID);
}

void TRoster::setGroupCreator(const QString &groupId, const QString &mac)
{
    if (TGroupEntry *g = groupEntry(groupId))
        g->creator = mac;
}

bool TRoster::addMember(const QString &groupId, const QString &mac)
{
    TGroupEntry *g = groupEntry(groupId);
    if (!g || g->dropped)
        return false;
    // A repeated announcement emits memberUpdated instead of adding a duplicate, so members holds
    // each key once.
    if (g->members.contains(mac)) {
        emit memberUpdated(groupId, mac);
    } else {
        g->members << mac;
        emit memberAdded(groupId, mac);
    }
    return true;
}

bool TRoster::removeMember(const QString &groupId, const QString &mac)
{
    TGroupEntry *g = groupEntry(groupId);
    if (!g || g->dropped || g->members.removeAll(mac) == 0)
        return false;
    emit memberRemoved(groupId, mac);
    return true;
}

bool TRoster::isMember(const QString &groupId, const QString &mac) const
{
    const TGroupEntry *g = group(groupId);
    // A dropped group has no members, even for the local key.
    return g && !g->dropped && g->members.contains(mac);
}

} // namespace qor
