// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui/friendtree.h"

#include "session/qorclient.h"
#include "widgets/headimages.h"
#include "widgets/treeorder.h"

namespace qor {

namespace {
// Passed to insertSortedTopLevel to order the department folders.
constexpr int SortKeyRole = Qt::UserRole + 2; // GBK bytes of a department name
}

TFriendTree::TFriendTree(TQorClient &client, THeadImages &heads, QWidget *parent)
    : QTreeWidget(parent), m_client(client), m_heads(heads)
{
    setObjectName(QStringLiteral("tvMyFriend"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setIndentation(12);
    setIconSize(QSize(20, 20));
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);

    // The own folder is top-level item 0 and keeps this fixed text, because updateFolderText skips
    // it. refreshStarted deletes only the items after index 0.
    m_ownFolder = new QTreeWidgetItem(this, QStringList(QStringLiteral("自己(1)")));
    m_ownFolder->setData(0, KindRole, OwnFolder);
    m_ownFolder->setIcon(0, THeadImages::folderIcon(false));

    connect(&client.roster(), &TRoster::userOnline, this, &TFriendTree::userOnline);
    connect(&client.roster(), &TRoster::userChanged, this, &TFriendTree::userChanged);
    connect(&client.roster(), &TRoster::userOffline, this,
            [this](const QString &mac, const QString &) { userOffline(mac); });
    connect(&client.ownCard(), &TOwnCard::ownCardChanged, this, &TFriendTree::ownCardChanged);
    // Card changes and status changes both redraw the own node.
    connect(&client.ownCard(), &TOwnCard::statusChanged, this, &TFriendTree::ownCardChanged);
    connect(&client.heads(), &THeads::headChanged, this, &TFriendTree::headChanged);
    connect(&client.presence(), &TPresence::refreshStarted, this, &TFriendTree::refreshStarted);
    connect(&client.presence(), &TPresence::refreshFinished, this, &TFriendTree::refreshFinished);
    connect(&client.roster(), &TRoster::blinkPhase, this, &TFriendTree::blinkPhase);
    connect(&client.roster(), &TRoster::blinkStopped, this, &TFriendTree::blinkStopped);

    connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *i) {
        // Only folders switch icons; user nodes keep their heads.
        if (i->data(0, KindRole).toInt() != UserNode)
            i->setIcon(0, THeadImages::folderIcon(true));
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *i) {
        if (i->data(0, KindRole).toInt() != UserNode)
            i->setIcon(0, THeadImages::folderIcon(false));
    });
    connect(this, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem *i) {
        // A single click toggles a folder. expandsOnDoubleClick is off, so a double click does not
        // toggle it a second time.
        if (i->data(0, KindRole).toInt() != UserNode)
            i->setExpanded(!i->isExpanded());
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *i) {
        if (i->data(0, KindRole).toInt() == UserNode)
            emit chatRequested(i->data(0, KeyRole).toString());
    });
}

QString TFriendTree::folderName(const QString &text)
{
    // The name is cut at the last "(", so "Sales(East)(3)" gives "Sales(East)". Text without "("
    // comes back whole.
    const qsizetype at = text.lastIndexOf(QLatin1Char('('));
    return at < 0 ? text : text.left(at);
}

QStringList TFriendTree::userKeysInOrder() const
{
    // The walk covers two levels, own folder included, so the own node's key comes first.
    QStringList keys;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *f = topLevelItem(i);
        for (int j = 0; j < f->childCount(); ++j)
            keys << f->child(j)->data(0, KeyRole).toString();
    }
    return keys;
}

void TFriendTree::setAllExpanded(bool expanded)
{
    setTopLevelExpanded(this, expanded);
}

void TFriendTree::setUserNode(QTreeWidgetItem *node, const QString &mac)
{
    const TUserObject *u = m_client.roster().user(mac);
    // An unknown mac leaves the node as it was.
    if (!u)
        return;
    node->setText(0, TRoster::nodeText(u->card));
    node->setIcon(0, m_heads.smallIcon(u->headIndex));
}

QTreeWidgetItem *TFriendTree::folderFor(const QString &department)
{
    // value returns null for an unknown department, which leads to a new folder. The new folder
    // starts with "(1)" because callers add one child right away and then recount.
    if (QTreeWidgetItem *f = m_folders.value(department))
        return f;
    auto *f = new QTreeWidgetItem(QStringList(department + QStringLiteral("(1)")));
    f->setData(0, KindRole, Folder);
    f->setData(0, KeyRole, department);
    f->setIcon(0, THeadImages::folderIcon(false));
    insertSortedTopLevel(this, f, department, SortKeyRole, 1); // after the own folder
    m_folders.insert(department, f);
    return f;
}

void TFriendTree::updateFolderText(QTreeWidgetItem *folder)
{
    if (folder == m_ownFolder)
        return;
    folder->setText(0, folder->data(0, KeyRole).toString() + QLatin1Char('(') + QString::number(folder->childCount()) +
                           QLatin1Char(')'));
}

// Takes a user node out of its folder; an emptied folder goes too.
void TFriendTree::detachNode(QTreeWidgetItem *node)
{
    // A node without a parent is ignored. The node is not deleted here; the caller must delete it
    // or re-add it.
    QTreeWidgetItem *folder = node->parent();
    if (!folder)
        return;
    folder->removeChild(node);
    // The own folder stays even when it is empty.
    if (folder != m_ownFolder && folder->childCount() == 0) {
        m_folders.remove(folder->data(0, KeyRole).toString());
        delete folder;
    } else {
        updateFolderText(folder);
        // A collapsed folder may still show a blinking user's head from blinkPhase; this resets it
        // to the folder icon.
        if (folder->childCount() && !folder->isExpanded())
            restoreFolderIcon(folder);
    }
}

void TFriendTree::userOnline(const QString &mac)
{
    const TUserObject *u = m_client.roster().user(mac);
    if (!u)
        return;
    // The own user reuses a single node in the own folder and is not kept in m_users, so
    // userChanged and userOffline ignore it.
    if (mac == m_client.identity().macKey) {
        if (!m_ownNode) {
            m_ownNode = new QTreeWidgetItem(m_ownFolder);
            m_ownNode->setData(0, KindRole, UserNode);
            m_ownNode->setData(0, KeyRole, mac);
        }
        setUserNode(m_ownNode, mac);
        return;
    }
    // Taking the node out of the map before re-adding means a repeated online event replaces the
    // node instead of duplicating it.
    if (QTreeWidgetItem *old = m_users.take(mac)) { // stale node from before a refresh
        detachNode(old);
        delete old;
    }
    const QString department = TRoster::departmentOf(u->card);
    QTreeWidgetItem *folder = folderFor(department);
    auto *node = new QTreeWidgetItem;
    node->setData(0, KindRole, UserNode);
    node->setData(0, KeyRole, mac);
    setUserNode(node, mac);
    folder->addChild(node);
    m_users.insert(mac, node);
    updateFolderText(folder);
    // A folder that was expanded before a refresh opens again when its first user returns. remove
    // succeeds only once, so later users do not force it open.
    if (m_expandAfterRefresh.remove(department))
        folder->setExpanded(true);
}

void TFriendTree::userChanged(const QString &mac, const QString &oldDepartment)
{
    QTreeWidgetItem *node = m_users.value(mac);
    const TUserObject *u = m_client.roster().user(mac);
    if (!node || !u)
        return;
    const QString department = TRoster::departmentOf(u->card);
    // The node also moves when it is not under the folder the map holds for its department, even
    // if the department is unchanged. Its selection is carried across the move.
    if (department != oldDepartment || node->parent() != m_folders.value(department)) {
        const bool wasSelected = node->isSelected();
        detachNode(node);
        QTreeWidgetItem *folder = folderFor(department);
        folder->addChild(node);
        updateFolderText(folder);
        node->setSelected(wasSelected);
    }
    setUserNode(node, mac);
}

void TFriendTree::userOffline(const QString &mac)
{
    QTreeWidgetItem *node = m_users.take(mac);
    if (!node)
        return;
    detachNode(node);
    delete node;
}

void TFriendTree::ownCardChanged()
{
    if (m_ownNode)
        setUserNode(m_ownNode, m_client.identity().macKey);
}

void TFriendTree::headChanged(const QString &mac)
{
    // The own mac goes to the own node and other macs to m_users. An unknown mac gives null and
    // nothing happens.
    if (QTreeWidgetItem *node = mac == m_client.identity().macKey ? m_ownNode : m_users.value(mac))
        setUserNode(node, mac);
}

void TFriendTree::refreshStarted()
{
    // Redrawing stays off until refreshFinished.
    setUpdatesEnabled(false);
    // Expanded folders are remembered by department name, and userOnline reopens them.
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it)
        if (it.value()->isExpanded())
            m_expandAfterRefresh.insert(it.key());
    m_users.clear();
    m_folders.clear();
    // Deleting a folder also deletes its user nodes, which is why m_users is cleared without
    // deleting anything. The own folder at index 0 and the own node survive.
    while (topLevelItemCount() > 1)
        delete takeTopLevelItem(1);
}

void TFriendTree::refreshFinished()
{
    setUpdatesEnabled(true);
}

void TFriendTree::restoreFolderIcon(QTreeWidgetItem *folder)
{
    folder->setIcon(0, THeadImages::folderIcon(folder->isExpanded()));
}

void TFriendTree::blinkPhase(bool visible)
{
    // Only nodes in m_users blink; the own node never does. A collapsed parent shows the same
    // icon, so the blink can be seen through the closed folder.
    for (const QString &mac : m_client.roster().blinkingUsers()) {
        QTreeWidgetItem *node = m_users.value(mac);
        const TUserObject *u = m_client.roster().user(mac);
        if (!node || !u)
            continue;
        const QIcon icon = visible ? m_heads.smallIcon(u->headIndex) : THeadImages::blankIcon();
        node->setIcon(0, icon);
        if (node->parent() && !node->parent()->isExpanded())
            node->parent()->setIcon(0, icon);
    }
}

void TFriendTree::blinkStopped(const QString &mac)
{
    QTreeWidgetItem *node = m_users.value(mac);
    if (!node)
        return;
    setUserNode(node, mac);
    // The folder icon is reset even if other users in it still blink. For a collapsed folder, the
    // next blinkPhase sets it again.
    if (node->parent())
        restoreFolderIcon(node->parent());
}

} // namespace qor
