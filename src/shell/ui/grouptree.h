// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QTreeWidget>

namespace qor {

class TQorClient;
class THeadImages;

// `tvMyGroup`: the held groups sorted by name, each "GroupName(n)" with its
// members shown by UserName. Follows the client's group signals.
class TGroupTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole; // GroupID or MAC key
    static constexpr int IsGroupRole = Qt::UserRole + 1;

    TGroupTree(TQorClient &client, THeadImages &heads, QWidget *parent = nullptr);

    QTreeWidgetItem *groupNode(const QString &groupId) const { return m_groups.value(groupId); }
    QTreeWidgetItem *memberNode(const QString &groupId, const QString &mac) const;
    void setAllExpanded(bool expanded);

signals:
    void groupChatRequested(const QString &groupId);
    // A member node other than the local user's was double-clicked.
    void chatRequested(const QString &mac);

private:
    void groupAdded(const QString &groupId);
    void groupRemoved(const QString &groupId);
    void groupChanged(const QString &groupId);
    void memberAdded(const QString &groupId, const QString &mac);
    void memberUpdated(const QString &groupId, const QString &mac);
    void memberRemoved(const QString &groupId, const QString &mac);
    void rebuildMembers();
    void updateGroupText(const QString &groupId);
    void setMemberNode(QTreeWidgetItem *node, const QString &mac);

    TQorClient &m_client;
    THeadImages &m_heads;
    QHash<QString, QTreeWidgetItem *> m_groups;
};

} // namespace qor
