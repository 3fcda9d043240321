// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace qor {

class TDMOperate;
class TRoster;

// One conversation with unread messages and no open window.
struct TPendingEntry {
    QString key; // the peer's MAC key or the group ID
    QString displayName;
    int count = 1;
    int kind = 1; // 1 one-to-one, 2 group
};

// The pending list: conversations with unread messages, in arrival order; the
// first is the one the tray acts on. The tray, the pop-up and the blinking
// heads follow its signals. Lives on the main thread.
class TUnreadQueue : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, NameRole, CountRole, KindRole };
    static constexpr int kPopupSummaryBytes = 8;

    explicit TUnreadQueue(TRoster &roster, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: display name + "(" + count + ")".
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Adds or counts the entry of key; blinks the peer's head (kind 1); asks
    // for a pop-up when showPopup and "S_PopMsg" are set. A group's pop-up
    // names the writer beside the group.
    void QueueUnread(const QString &key, bool showPopup, int kind, const QString &displayName, const QString &content,
                     const QString &writer = QString());
    // Rebuilds the list at start: the unread one-to-one rows, then those of
    // groups still held.
    void QueueAllUnread(TDMOperate &store);
    // Removes the entry of key; true when there was one. Stops the head blinking.
    bool remove(const QString &key);

    const QList<TPendingEntry> &entries() const { return m_entries; }
    const TPendingEntry *entry(const QString &key) const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    // One line per entry: name padded to 15, "(" count ")", "\n\r"; the title when empty.
    QString TrayHint(const QString &appTitle) const;

    // The pop-up's keep time: "S_PopKeepTime" seconds when above 2, else 3.
    static int popupSeconds();

signals:
    void changed();
    // title "新消息" / "群消息"; link value = kind digit + key.
    void popupRequested(const QString &title, const QString &text, int kind, const QString &key, int seconds);

private:
    TRoster &m_roster;
    QList<TPendingEntry> m_entries;
};

} // namespace qor
