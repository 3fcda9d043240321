// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QSet>
#include <QTreeWidget>

namespace qor {

class TQorClient;
class THeadImages;

// `tvMyFriend`: the own folder "自己(1)" first, then one folder per department
// in byte order of the names, holding the colleagues online. Follows the
// client's roster signals; holds no roster state of its own.
class TFriendTree : public QTreeWidget {
    Q_OBJECT
public:
    enum Kind { OwnFolder = 0, Folder = 1, UserNode = 2 };
    static constexpr int KindRole = Qt::UserRole;
    static constexpr int KeyRole = Qt::UserRole + 1; // MAC key or department name

    TFriendTree(TQorClient &client, THeadImages &heads, QWidget *parent = nullptr);

    QTreeWidgetItem *ownFolder() const { return m_ownFolder; }
    QTreeWidgetItem *userNode(const QString &mac) const { return m_users.value(mac); }
    QTreeWidgetItem *folderNode(const QString &department) const { return m_folders.value(department); }
    // MAC keys of every user node, in tree order (the own one first).
    QStringList userKeysInOrder() const;
    // The folder name of a folder text: the text before its last "(".
    static QString folderName(const QString &text);

    void setAllExpanded(bool expanded);

signals:
    void chatRequested(const QString &mac);

private:
    void userOnline(const QString &mac);
    void userChanged(const QString &mac, const QString &oldDepartment);
    void userOffline(const QString &mac);
    void ownCardChanged();
    void headChanged(const QString &mac);
    void refreshStarted();
    void refreshFinished();
    void blinkPhase(bool visible);
    void blinkStopped(const QString &mac);

    QTreeWidgetItem *folderFor(const QString &department);
    void detachNode(QTreeWidgetItem *node);
    void updateFolderText(QTreeWidgetItem *folder);
    void setUserNode(QTreeWidgetItem *node, const QString &mac);
    void restoreFolderIcon(QTreeWidgetItem *folder);

    TQorClient &m_client;
    THeadImages &m_heads;
    QTreeWidgetItem *m_ownFolder = nullptr;
    QTreeWidgetItem *m_ownNode = nullptr;
    QHash<QString, QTreeWidgetItem *> m_users;
    QHash<QString, QTreeWidgetItem *> m_folders;
    QSet<QString> m_expandAfterRefresh;
};

} // namespace qor
