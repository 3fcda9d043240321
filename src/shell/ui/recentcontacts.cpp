// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui/recentcontacts.h"

#include "common/plaintext.h"
#include "session/qorclient.h"
#include "widgets/headimages.h"

#include <QMenu>

namespace qor {

TRecentContacts::TRecentContacts(TQorClient &client, THeadImages &heads, QWidget *parent)
    : QTreeWidget(parent), m_client(client), m_heads(heads), m_menu(new QMenu(QStringLiteral("最近好友"), this))
{
    setObjectName(QStringLiteral("tvMyHotFriend"));
    m_menu->setObjectName(QStringLiteral("nLatelyFriend"));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIconSize(QSize(20, 20));
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Every change of the roster's recent list clears and refills both the view and the menu; the
    // call at the end of the constructor fills them the first time.
    connect(&client.roster(), &TRoster::recentContactsChanged, this, &TRecentContacts::rebuild);
    // A double-click reads the key and group flag back from the item's data roles, not from its
    // text, which may be a display name.
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *i) { open(i->data(0, KeyRole).toString(), i->data(0, IsGroupRole).toBool()); });
    rebuild();
}

QString TRecentContacts::itemText(const QString &name, const QString &key)
{
    // A blank or whitespace-only name falls back to the key, e.g. name "  " with key K shows K.
    return name.trimmed().isEmpty() ? key : name;
}

QString TRecentContacts::nameOf(const TRecentContact &c) const
{
    const TRoster &roster = m_client.roster();
    if (c.isGroup) {
        // The roster's current non-blank group or user name wins; a missing entry or blank name
        // falls back to the name stored with the recent contact.
        if (const TGroupEntry *g = roster.group(c.key); g && !g->card.GroupName.trimmed().isEmpty())
            return g->card.GroupName;
    } else if (const TUserObject *u = roster.user(c.key); u && !u->card.UserName.trimmed().isEmpty()) {
        return u->card.UserName;
    }
    return c.name;
}

void TRecentContacts::open(const QString &key, bool isGroup)
{
    if (isGroup)
        emit groupChatRequested(key);
    else
        emit chatRequested(key);
}

void TRecentContacts::rebuild()
{
    clear();
    m_menu->clear();
    const QList<TRecentContact> contacts = m_client.roster().recentContacts();
    // The view takes at most TRoster::kRecentMax entries and the menu only the first kMenuMax of
    // them, so the menu's entries are the view's first rows.
    for (int i = 0; i < contacts.size() && i < TRoster::kRecentMax; ++i) {
        const TRecentContact &c = contacts.at(i);
        const QString text = itemText(nameOf(c), c.key);
        auto *item = new QTreeWidgetItem(this, QStringList(text));
        item->setData(0, KeyRole, c.key);
        item->setData(0, IsGroupRole, c.isGroup);
        item->setToolTip(0, PlainToolTip(c.key));
        item->setIcon(0, m_heads.smallIcon(m_client.heads().contactImage(c)));
        if (i < kMenuMax) {
            // "&" in a peer's name is text, not a mnemonic.
            QAction *a = m_menu->addAction(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
            a->setToolTip(PlainToolTip(c.key));
            // The contact is captured by value, so each action still opens its entry after the
            // contacts list is gone.
            connect(a, &QAction::triggered, this, [this, c] { open(c.key, c.isGroup); });
        }
    }
    // With no recent contacts the menu stays empty and disabled.
    m_menu->setEnabled(!m_menu->isEmpty());
}

} // namespace qor
