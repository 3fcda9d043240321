// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui/groupcommands.h"

#include "groups/core/groups.h"
#include "groups/ui/groupdialogs.h"
#include "groups/ui/newgroupwindow.h"
#include "groups/ui/showgroupinfo.h"
#include "session/qorclient.h"
#include "shell/ui/grouptree.h"
#include "widgets/friendinfo.h"
#include "widgets/msgdlg.h"
#include "widgets/windowplacement.h"

#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

// The object is parented to window, so Qt destroys it with that window, and the two lazily created
// group windows owned through unique_ptr go with it.
TGroupCommands::TGroupCommands(TQorClient &session, TGroupTree &tree, QWidget *page, QWidget *window,
                               GroupSend groupSend)
    : QObject(window), m_session(session), m_tree(tree), m_window(window), m_groupSend(std::move(groupSend))
{
    btnCreateGroup = new QPushButton(QStringLiteral("创建新群"), page);
    btnCreateGroup->setObjectName(QStringLiteral("btnCreateGroup"));
    btnCreateGroup->setFlat(true);
    // The create button is placed above the tree only when the page's layout is a QVBoxLayout;
    // otherwise it stays an unplaced child of page.
    if (auto *l = qobject_cast<QVBoxLayout *>(page->layout()))
        l->insertWidget(0, btnCreateGroup);
    connect(btnCreateGroup, &QPushButton::clicked, this, &TGroupCommands::nCreateGroupClick);

    pmGroupMenu = new QMenu(window);
    pmGroupMenu->setObjectName(QStringLiteral("pmGroupMenu"));
    // Each menu entry is an action on pmGroupMenu whose handler runs in this object's context and
    // whose objectName is set so it can be styled or found by name.
    const auto add = [this](const char *name, const QString &text, auto slot) {
        QAction *a = pmGroupMenu->addAction(text, this, slot);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    // The handlers pass a copy of m_menuGroup or m_menuMember, so the id a handler works with
    // stays fixed even if a later prepareMenu clears or replaces the field while a modal dialog it
    // opened is running.
    nGroupInfo = add("nGroupInfo", QStringLiteral("群资料管理"), [this] { nGroupInfoClick(QString(m_menuGroup)); });
    nGroupMember =
        add("nGroupMember", QStringLiteral("群成员管理"), [this] { nGroupMemberClick(QString(m_menuGroup)); });
    nExitGroup = add("nExitGroup", QStringLiteral("退出该群"), [this] { nExitGroupClick(QString(m_menuGroup)); });
    nMemberInfo = add("nMemberInfo", QStringLiteral("好友信息"), [this] { nFriendInfoClick(QString(m_menuMember)); });
    // Sends to the keys prepareMenu collected (all members of a group, or the one member); without
    // a callback the entry does nothing.
    nGroupSendFiles = add("nGroupSendFiles", QStringLiteral("群发文件"), [this] {
        if (m_groupSend)
            m_groupSend(m_menuKeys);
    });
    // The separator is kept so that prepareMenu can hide it together with the group items when no
    // group or member was hit.
    m_groupSeparator = pmGroupMenu->addSeparator();
    nCreateGroup = add("nCreateGroup", QStringLiteral("创建新群"), [this] { nCreateGroupClick(); });
    nShowGroupInfo = add("nShowGroupInfo", QStringLiteral("查看网内群信息"), [this] { nShowGroupInfoClick(); });
}

TGroupCommands::~TGroupCommands() = default;

// The three fields are reset on every call so nothing from an earlier right-click leaks in. A node
// flagged IsGroupRole is a group; any other node with a parent is a member; null or a plain
// top-level node is neither. Example: a right-click on member B under group G1 gives m_menuGroup
// G1, m_menuMember B and keys [B], hides the three group items and shows group send.
QMenu *TGroupCommands::prepareMenu(const QTreeWidgetItem *node)
{
    m_menuGroup.clear();
    m_menuMember.clear();
    m_menuKeys.clear();
    const bool isGroup = node && node->data(0, TGroupTree::IsGroupRole).toBool();
    const bool isMember = node && !isGroup && node->parent();
    if (isGroup) {
        m_menuGroup = node->data(0, TGroupTree::KeyRole).toString();
        for (int i = 0; i < node->childCount(); ++i)
            m_menuKeys << node->child(i)->data(0, TGroupTree::KeyRole).toString();
    } else if (isMember) {
        m_menuGroup = node->parent()->data(0, TGroupTree::KeyRole).toString();
        m_menuMember = node->data(0, TGroupTree::KeyRole).toString();
        m_menuKeys << m_menuMember;
    }
    for (QAction *a : {nGroupInfo, nGroupMember, nExitGroup})
        a->setVisible(isGroup);
    // The friend-info item is hidden on the member node of the local user.
    nMemberInfo->setVisible(isMember && m_menuMember != m_session.identity().macKey);
    nGroupSendFiles->setVisible(isGroup || isMember);
    m_groupSeparator->setVisible(isGroup || isMember);
    return pmGroupMenu;
}

// Created on first use and then kept, so later calls return the same window.
TfrmNewGroup &TGroupCommands::newGroupWindow()
{
    if (!m_newGroup)
        m_newGroup = std::make_unique<TfrmNewGroup>(m_session);
    return *m_newGroup;
}

TfrmShowGroupInfo &TGroupCommands::showGroupInfoWindow()
{
    if (!m_showGroupInfo)
        m_showGroupInfo = std::make_unique<TfrmShowGroupInfo>(m_session);
    return *m_showGroupInfo;
}

// An open window only comes to the front; a hidden one starts afresh when shown.
void TGroupCommands::nCreateGroupClick()
{
    showPlaced(newGroupWindow());
}

void TGroupCommands::nShowGroupInfoClick()
{
    showPlaced(showGroupInfoWindow());
}

void TGroupCommands::nGroupInfoClick(const QString &groupId)
{
    ShowGroupDetails(m_session, groupId, m_window);
}

void TGroupCommands::nGroupMemberClick(const QString &groupId)
{
    ShowGroupMembers(m_session, groupId, m_window);
}

void TGroupCommands::nExitGroupClick(const QString &groupId)
{
    const TGroupEntry *g = m_session.roster().group(groupId);
    // An unknown group id or a group already marked dropped returns without asking.
    if (!g || g->dropped)
        return;
    const QString question = QStringLiteral("确定退出群 “") + g->card.GroupName + QStringLiteral("”？");
    // The group is left only when the question is answered with OK.
    if (ShowMessageBox(question, QStringLiteral("询问"), IconQuestion, ButtonsOkCancel))
        m_session.groups().Leave(groupId);
}

void TGroupCommands::nFriendInfoClick(const QString &mac)
{
    // An unknown MAC key opens nothing.
    if (const TUserObject *u = m_session.roster().user(mac))
        TfrmFriendInfo::showFor(u->card);
}

} // namespace qor
