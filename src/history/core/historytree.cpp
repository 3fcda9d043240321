// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/core/historytree.h"

#include "peers/core/heads.h"
#include "store/dmoperate.h"

#include <algorithm>

namespace qor {

namespace {

// Before the first entry that sorts after name, else at the end.
template <typename T, typename NameOf>
qsizetype sortedPosition(const QList<T> &list, const QString &name, NameOf nameOf)
{
    // Scans from the front and stops at the first entry that compares greater, so a name equal to
    // existing ones goes after them and equal names keep insertion order; e.g. for [A, C], B gives
    // 1 and C gives 2.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (QString::localeAwareCompare(nameOf(list.at(i)), name) > 0)
            return i;
    return list.size();
}

THistoryNode node(const QString &name, const QString &key, bool isGroup, int image)
{
    // The shown text falls back to the key only when the name is blank after trimming; the name
    // field keeps the name exactly as given.
    return {name.trimmed().isEmpty() ? key : name, name, key, isGroup, image};
}

} // namespace

bool THistoryTree::load(TDMOperate &dm, THistoryTree &out, const std::function<int(const TStoredUser &)> &headOf)
{
    // Reset first, so a failed read returns false with an empty tree rather than stale folders.
    out = THistoryTree();
    QList<TStoredUser> users;
    QList<TStoredGroup> groups;
    if (!dm.GetUsers(users) || !dm.GetGroups(2, groups))
        return false;
    for (const TStoredUser &u : std::as_const(users)) {
        // A blank or whitespace-only friend group goes under the ungrouped folder.
        QString group = u.card.UserGroup.trimmed();
        if (group.isEmpty())
            group = ungrouped();
        const int head = headOf ? headOf(u) : THeads::builtInHeadNumber(u.card.UserHead);
        const THistoryNode n = node(u.card.UserName, u.card.UserMac, false, head);
        // Folders are matched by exact name and created once, at their sorted place, the first
        // time a friend needs them.
        auto folder = std::find_if(out.folders.begin(), out.folders.end(),
                                   [&group](const THistoryFolder &f) { return f.name == group; });
        if (folder == out.folders.end())
            folder =
                out.folders.insert(sortedPosition(out.folders, group, [](const THistoryFolder &f) { return f.name; }),
                                   THistoryFolder{group, {}});
        QList<THistoryNode> &friends = folder->friends;
        // A MAC key already in this folder is skipped, so the first row read for it wins.
        if (std::any_of(friends.begin(), friends.end(), [&n](const THistoryNode &f) { return f.key == n.key; }))
            continue;
        friends.insert(sortedPosition(friends, n.text, [](const THistoryNode &f) { return f.text; }), n);
    }
    for (const TStoredGroup &g : std::as_const(groups))
        (g.dropped ? out.deleted : out.groups) << node(g.card.GroupName, g.card.GroupID, true, 0);
    return true;
}

const THistoryNode *THistoryTree::find(const QString &keyOrName) const
{
    QList<const THistoryNode *> all;
    for (const THistoryFolder &f : folders)
        for (const THistoryNode &n : f.friends)
            all << &n;
    for (const THistoryNode &n : groups)
        all << &n;
    for (const THistoryNode &n : deleted)
        all << &n;
    // Every node is tried by key (ignoring case) before any is tried by name, so a key match
    // anywhere beats a name match earlier in the list; folders come first, then live groups, then
    // deleted ones.
    for (const THistoryNode *n : std::as_const(all))
        if (n->key.compare(keyOrName, Qt::CaseInsensitive) == 0)
            return n;
    for (const THistoryNode *n : std::as_const(all))
        if (n->name == keyOrName)
            return n;
    return nullptr;
}

} // namespace qor
