// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/contactsearch.h"

#include "directory/core/phonebook.h"
#include "peers/core/friendsearch.h"

#include <utility>

namespace qor {

// Matches when the text fields or their initials match the query that searchQuery derives from
// boxText, or when a phone number contains boxText as typed. The phone test skips an empty box,
// because QString::contains of an empty string is true for every number and would match every
// contact that has a phone.
bool matchesContactSearch(const TLinkman &contact, const QString &boxText)
{
    const QString q = searchQuery(boxText);
    if (matchesTextOrInitials(contact.name, q) || matchesTextOrInitials(contact.group, q) ||
        matchesTextOrInitials(contact.subGroup, q))
        return true;
    // Numbers are compared as typed: they hold no letters worth folding.
    for (const TPhoneNumber &n : splitPhoneList(contact.phones))
        if (!boxText.isEmpty() && n.number.contains(boxText))
            return true;
    return false;
}

QList<TSearchRow> SearchFriendsAndContacts(const QList<TUserCard> &friends, const QList<TLinkman> &contacts,
                                           const QString &boxText)
{
    QList<TSearchRow> rows;
    // An empty box lists nothing, neither friends nor contacts.
    if (boxText.isEmpty())
        return rows;
    for (const TUserCard &card : friends)
        if (matchesFriendSearch(card, boxText))
            rows.append({card.UserName, card.UserGroup, QStringLiteral("好 友"), card.UserPCName, card.UserMac, 0,
                         TSearchRow::Friend});
    // separated starts true when no friend matched, so the contacts then get no leading separator.
    // std::exchange returns the old value and sets the flag, so at most one separator is added,
    // just before the first contact. For example, 2 friends and 3 contacts give 6 rows: friend,
    // friend, separator, contact, contact, contact.
    bool separated = rows.isEmpty();
    for (const TLinkman &c : contacts) {
        if (!matchesContactSearch(c, boxText))
            continue;
        if (!std::exchange(separated, true))
            rows.append({QStringLiteral("--"), {}, {}, {}, {}, 0, TSearchRow::Separator});
        rows.append({c.name, c.group, QStringLiteral("联系人"), c.subGroup, {}, c.empId, TSearchRow::Contact});
    }
    return rows;
}

} // namespace qor
