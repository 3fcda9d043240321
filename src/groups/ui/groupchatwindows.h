// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

namespace qor {

class TQorClient;
class THeadImages;
class TfrmGroupTalk;

// The open group chat windows, at most one per group. Opening one opens the
// group's conversation (its pending entry goes); closing it closes the
// conversation; a group that is left or removed closes its window. Lives on
// the GUI thread.
class TGroupChatWindows : public QObject {
    Q_OBJECT
public:
    TGroupChatWindows(TQorClient &session, THeadImages &heads, QObject *parent = nullptr);
    ~TGroupChatWindows() override;

    // The group's window with its unread messages shown, created when
    // missing; null for a group not held or left. Showing it is left to the caller.
    TfrmGroupTalk *OpenGroupChatWindow(const QString &groupId);
    TfrmGroupTalk *window(const QString &groupId) const;
    QList<TfrmGroupTalk *> windows() const;
    // Closes every window (the session is about to stop).
    void closeAll();

signals:
    void windowOpened(TfrmGroupTalk *window);
    // A member row was double-clicked in one of them.
    void chatRequested(const QString &mac);
    void msgManagerRequested(const QString &groupId);
    void fileShareRequested();

private:
    void forget(const QString &groupId);

    TQorClient &m_session;
    THeadImages &m_heads;
    QHash<QString, QPointer<TfrmGroupTalk>> m_windows;
};

} // namespace qor
