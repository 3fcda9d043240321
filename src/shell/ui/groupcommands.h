// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QPushButton;
class QTreeWidgetItem;
class QWidget;

namespace qor {

class TQorClient;
class TGroupTree;
class TfrmNewGroup;
class TfrmShowGroupInfo;

// The commands of the "我的群" page: the create button, the group tree's
// menu and the group windows they open. Lives on the GUI thread.
class TGroupCommands : public QObject {
    Q_OBJECT
public:
    using GroupSend = std::function<void(const QStringList &macs)>;
    // Puts the create button above the tree on page; dialogs open over window.
    TGroupCommands(TQorClient &session, TGroupTree &tree, QWidget *page, QWidget *window, GroupSend groupSend);
    ~TGroupCommands() override;

    // The menu for a node of the group tree (null: the page's empty space).
    QMenu *prepareMenu(const QTreeWidgetItem *node);

    void nCreateGroupClick();
    void nShowGroupInfoClick();
    // Password dialog, then the details window at the level, modal.
    void nGroupInfoClick(const QString &groupId);
    // Password dialog, then the members window at the level, modal.
    void nGroupMemberClick(const QString &groupId);
    // Asks, then leaves the group.
    void nExitGroupClick(const QString &groupId);
    void nFriendInfoClick(const QString &mac);

    TfrmNewGroup &newGroupWindow();
    TfrmShowGroupInfo &showGroupInfoWindow();

private:
    TQorClient &m_session;
    TGroupTree &m_tree;
    QWidget *m_window;
    GroupSend m_groupSend;
    std::unique_ptr<TfrmNewGroup> m_newGroup;
    std::unique_ptr<TfrmShowGroupInfo> m_showGroupInfo;

    QPushButton *btnCreateGroup = nullptr;
    QMenu *pmGroupMenu = nullptr;
    QAction *nGroupInfo = nullptr;
    QAction *nGroupMember = nullptr;
    QAction *nExitGroup = nullptr;
    QAction *nMemberInfo = nullptr;
    QAction *nGroupSendFiles = nullptr;
    QAction *m_groupSeparator = nullptr;
    QAction *nCreateGroup = nullptr;
    QAction *nShowGroupInfo = nullptr;
    QString m_menuGroup;  // the group whose node (or member node) was right-clicked
    QString m_menuMember; // the member whose node was right-clicked
    QStringList m_menuKeys;
};

} // namespace qor
