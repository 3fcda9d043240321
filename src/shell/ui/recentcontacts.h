// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTreeWidget>

class QMenu;

namespace qor {

class TQorClient;
class THeadImages;
struct TRecentContact;

// `tvMyHotFriend` (the newest 20 contacts) and the menu "最近好友" (the newest
// 10), both rebuilt from the client's recent-contact list.
class TRecentContacts : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int IsGroupRole = Qt::UserRole + 1;
    static constexpr int kMenuMax = 10;

    TRecentContacts(TQorClient &client, THeadImages &heads, QWidget *parent = nullptr);

    // The "最近好友" menu (`nLatelyFriend`), owned by this view.
    QMenu *menu() const { return m_menu; }
    // The name; the key (kept in the tooltip) only when no name is known.
    static QString itemText(const QString &name, const QString &key);

signals:
    void chatRequested(const QString &mac);
    void groupChatRequested(const QString &groupId);

private:
    void rebuild();
    // The roster's current name of the colleague or group, else the one stored with the contact.
    QString nameOf(const TRecentContact &c) const;
    void open(const QString &key, bool isGroup);

    TQorClient &m_client;
    THeadImages &m_heads;
    QMenu *m_menu;
};

} // namespace qor
