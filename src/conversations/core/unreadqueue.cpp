// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/unreadqueue.h"

#include "conversations/core/content.h"
#include "peers/core/roster.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"

namespace qor {

TUnreadQueue::TUnreadQueue(TRoster &roster, QObject *parent) : QAbstractListModel(parent), m_roster(roster) {}

int TUnreadQueue::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TUnreadQueue::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return QVariant();
    const TPendingEntry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return e.displayName + QLatin1Char('(') + QString::number(e.count) + QLatin1Char(')');
    case KeyRole:
        return e.key;
    case NameRole:
        return e.displayName;
    case CountRole:
        return e.count;
    case KindRole:
        return e.kind;
    default:
        return QVariant();
    }
}

const TPendingEntry *TUnreadQueue::entry(const QString &key) const
{
    for (const TPendingEntry &e : m_entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

void TUnreadQueue::QueueUnread(const QString &key, bool showPopup, int kind, const QString &displayName,
                               const QString &content, const QString &writer)
{
    int at = -1;
    for (int i = 0; i < m_entries.size() && at < 0; ++i)
        if (m_entries.at(i).key == key)
            at = i;
    if (at < 0) {
        const int row = int(m_entries.size());
        beginInsertRows(QModelIndex(), row, row);
        m_entries.append({key, displayName, 1, kind});
        endInsertRows();
        if (kind == 1 && m_roster.user(key))
            m_roster.startBlink(key);
    } else {
        TPendingEntry &e = m_entries[at];
        e.displayName = displayName;
        ++e.count;
        emit dataChanged(index(at), index(at));
    }
    emit changed();
    if (showPopup && SysInfo.S_PopMsg) {
        const QString title = kind == 2 ? QStringLiteral("群消息") : QStringLiteral("新消息");
        const QString who =
            writer.isEmpty() ? displayName : writer + QStringLiteral("（") + displayName + QStringLiteral("）");
        const QString text = QStringLiteral("\n\r") + who + QStringLiteral("：") + QStringLiteral("\n\r\n\r") +
                             QLatin1Char(' ') + PopupSummary(SummariseContent(content));
        emit popupRequested(title, text, kind, key, popupSeconds());
    }
}

void TUnreadQueue::QueueAllUnread(TDMOperate &store)
{
    QList<TStoredMessage> rows;
    if (!store.GetUnreadUserMessages(QString(), rows))
        return;
    // A notice row carries the own name as sender; its conversation is
    // announced under the peer's name, as when the notice was made.
    for (const TStoredMessage &r : std::as_const(rows))
        QueueUnread(r.key, false, 1, r.IsSend == 2 ? r.name : r.SendName, DecodeStored(r.SendMsg));
    // Then the groups still held; a left group's rows wait unannounced.
    rows.clear();
    if (!store.GetUnreadGroupMessages(QString(), rows))
        return;
    for (const TStoredMessage &r : std::as_const(rows))
        if (const TGroupEntry *g = m_roster.group(r.key); g && !g->dropped)
            QueueUnread(r.key, false, 2, g->card.GroupName, DecodeStored(r.SendMsg));
}

bool TUnreadQueue::remove(const QString &key)
{
    if (!key.isEmpty()) // an empty key would stop every blink
        m_roster.stopBlink(key);
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).key != key)
            continue;
        beginRemoveRows(QModelIndex(), i, i);
        m_entries.removeAt(i);
        endRemoveRows();
        emit changed();
        return true;
    }
    return false;
}

QString TUnreadQueue::TrayHint(const QString &appTitle) const
{
    if (m_entries.isEmpty())
        return appTitle;
    QString hint;
    for (const TPendingEntry &e : m_entries)
        hint += e.displayName.leftJustified(15) + QLatin1Char('(') + QString::number(e.count) + QStringLiteral(")\n\r");
    return hint;
}

int TUnreadQueue::popupSeconds()
{
    return SysInfo.S_PopKeepTime > 2 ? int(SysInfo.S_PopKeepTime) : 3;
}

} // namespace qor
