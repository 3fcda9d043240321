// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui/grouptree.h"

#include "common/gbk.h"
#include "session/qorclient.h"
#include "widgets/headimages.h"
#include "widgets/treeorder.h"

namespace qor {

namespace {
// Group nodes keep their sort key under this role. groupChanged reads it back as bytes and
// compares it with the GBK-encoded name, so a node is moved only when that encoding differs.
constexpr int SortKeyRole = Qt::UserRole + 2;
}

TGroupTree::TGroupTree(TQorClient &client, THeadImages &heads, QWidget *parent)
    : QTreeWidget(parent), m_client(client), m_heads(heads)
{
    setObjectName(QStringLiteral("tvMyGroup"));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(12);
    setIconSize(QSize(20, 20));
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    // Right-clicks surface as customContextMenuRequested; the main window connects that signal to
    // its own tree-menu handler.
    setContextMenuPolicy(Qt::CustomContextMenu);

    connect(&client.roster(), &TRoster::groupAdded, this, &TGroupTree::groupAdded);
    connect(&client.roster(), &TRoster::groupRemoved, this, &TGroupTree::groupRemoved);
    connect(&client.roster(), &TRoster::groupChanged, this, &TGroupTree::groupChanged);
    connect(&client.roster(), &TRoster::memberAdded, this, &TGroupTree::memberAdded);
    connect(&client.roster(), &TRoster::memberUpdated, this, &TGroupTree::memberUpdated);
    connect(&client.roster(), &TRoster::memberRemoved, this, &TGroupTree::memberRemoved);
    // For the length of a refresh, painting is switched off and every group is cut back to the
    // local user's member node; refreshFinished turns painting back on.
    connect(&client.presence(), &TPresence::refreshStarted, this, [this] {
        setUpdatesEnabled(false);
        rebuildMembers();
    });
    connect(&client.presence(), &TPresence::refreshFinished, this, [this] { setUpdatesEnabled(true); });
    // A user can belong to several groups, so a name or head change is applied to that user's node
    // in every group that holds it.
    const auto refreshUser = [this](const QString &mac) {
        for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it)
            if (QTreeWidgetItem *n = memberNode(it.key(), mac))
                setMemberNode(n, mac);
    };
    connect(&client.ownCard(), &TOwnCard::ownCardChanged, this,
            [this, refreshUser] { refreshUser(m_client.identity().macKey); });
    connect(&client.heads(), &THeads::headChanged, this, refreshUser);

    // Only group nodes swap their folder icon between the open and closed image; member nodes keep
    // their head.
    connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *i) {
        if (i->data(0, IsGroupRole).toBool())
            i->setIcon(0, THeadImages::folderIcon(true));
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *i) {
        if (i->data(0, IsGroupRole).toBool())
            i->setIcon(0, THeadImages::folderIcon(false));
    });
    // A single click on a group toggles it. Double-click expansion is off, so a double click opens
    // the group chat without also folding the group.
    connect(this, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem *i) {
        if (i->data(0, IsGroupRole).toBool())
            i->setExpanded(!i->isExpanded());
    });
    // A double click on the local user's own member node emits nothing.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *i) {
        const QString key = i->data(0, KeyRole).toString();
        if (i->data(0, IsGroupRole).toBool())
            emit groupChatRequested(key);
        else if (key != m_client.identity().macKey)
            emit chatRequested(key);
    });
}

// Scans the group's children one by one; returns null when the group is not in the tree or has no
// child with that key.
QTreeWidgetItem *TGroupTree::memberNode(const QString &groupId, const QString &mac) const
{
    const QTreeWidgetItem *g = m_groups.value(groupId);
    for (int i = 0; g && i < g->childCount(); ++i)
        if (g->child(i)->data(0, KeyRole).toString() == mac)
            return g->child(i);
    return nullptr;
}

void TGroupTree::setAllExpanded(bool expanded)
{
    setTopLevelExpanded(this, expanded);
}

// A MAC key the roster does not know leaves the node unchanged, which means blank text for a newly
// created node.
void TGroupTree::setMemberNode(QTreeWidgetItem *node, const QString &mac)
{
    const TUserObject *u = m_client.roster().user(mac);
    if (!u)
        return;
    node->setText(0, u->card.UserName);
    node->setIcon(0, m_heads.smallIcon(u->headIndex));
}

// The count is the node's child count, that is, the members shown. Example: group "Dev" with 3
// member nodes reads "Dev(3)".
void TGroupTree::updateGroupText(const QString &groupId)
{
    QTreeWidgetItem *node = m_groups.value(groupId);
    const TGroupEntry *g = m_client.roster().group(groupId);
    if (node && g)
        node->setText(0, g->card.GroupName + QLatin1Char('(') + QString::number(node->childCount()) + QLatin1Char(')'));
}

void TGroupTree::groupAdded(const QString &groupId)
{
    const TGroupEntry *g = m_client.roster().group(groupId);
    // A group the roster does not know, or one already in the tree, is ignored.
    if (!g || m_groups.contains(groupId))
        return;
    auto *node = new QTreeWidgetItem;
    node->setData(0, KeyRole, groupId);
    node->setData(0, IsGroupRole, true);
    node->setIcon(0, THeadImages::folderIcon(false));
    insertSortedTopLevel(this, node, g->card.GroupName, SortKeyRole, 0);
    m_groups.insert(groupId, node);
    // memberAdded updates the text after each member; the call below also sets it for a group with
    // no members.
    for (const QString &mac : g->members)
        memberAdded(groupId, mac);
    updateGroupText(groupId);
}

void TGroupTree::groupRemoved(const QString &groupId)
{
    // take() removes the map entry, and deleting the item also deletes its member nodes. An
    // unknown id deletes null, which does nothing.
    delete m_groups.take(groupId);
}

// A new name may move the node: groups stay in order of name.
void TGroupTree::groupChanged(const QString &groupId)
{
    QTreeWidgetItem *node = m_groups.value(groupId);
    const TGroupEntry *g = m_client.roster().group(groupId);
    if (!node || !g)
        return;
    // Taking and reinserting the node would lose its expanded state and the current selection, so
    // both are saved first and restored after it is inserted in its new place.
    if (node->data(0, SortKeyRole).toByteArray() != toGbk(g->card.GroupName)) {
        const bool expanded = node->isExpanded();
        const bool current = currentItem() == node;
        takeTopLevelItem(indexOfTopLevelItem(node));
        insertSortedTopLevel(this, node, g->card.GroupName, SortKeyRole, 0);
        node->setExpanded(expanded);
        if (current)
            setCurrentItem(node);
    }
    updateGroupText(groupId);
}

void TGroupTree::memberAdded(const QString &groupId, const QString &mac)
{
    QTreeWidgetItem *g = m_groups.value(groupId);
    if (!g || memberNode(groupId, mac))
        return;
    // New members are appended at the end of the group, in arrival order; they are not sorted.
    auto *node = new QTreeWidgetItem(g);
    node->setData(0, KeyRole, mac);
    setMemberNode(node, mac);
    updateGroupText(groupId);
}

void TGroupTree::memberUpdated(const QString &groupId, const QString &mac)
{
    if (QTreeWidgetItem *node = memberNode(groupId, mac))
        setMemberNode(node, mac);
}

void TGroupTree::memberRemoved(const QString &groupId, const QString &mac)
{
    // If the member is not found, the delete is on null and does nothing, but the count text is
    // still refreshed.
    delete memberNode(groupId, mac);
    updateGroupText(groupId);
}

// A refresh leaves each group with the own member only.
void TGroupTree::rebuildMembers()
{
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        QTreeWidgetItem *g = it.value();
        // The loop walks backwards so that taking a child does not shift the indices still to be
        // visited.
        for (int i = g->childCount() - 1; i >= 0; --i)
            if (g->child(i)->data(0, KeyRole).toString() != m_client.identity().macKey)
                delete g->takeChild(i);
        updateGroupText(it.key());
    }
}

} // namespace qor
