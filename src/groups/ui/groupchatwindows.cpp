// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/ui/groupchatwindows.h"

#include "groups/core/groupchat.h"
#include "groups/ui/grouptalkwindow.h"
#include "peers/core/roster.h"
#include "session/qorclient.h"

#include <QGuiApplication>
#include <QScreen>

namespace qor {

// A window closed this way emits closed, which reaches forget, which closes the conversation too.
TGroupChatWindows::TGroupChatWindows(TQorClient &session, THeadImages &heads, QObject *parent)
    : QObject(parent), m_session(session), m_heads(heads)
{
    // Leaving or losing a group ends its conversation: the window goes.
    connect(&session.roster(), &TRoster::groupRemoved, this, [this](const QString &groupId) {
        if (TfrmGroupTalk *w = window(groupId))
            w->close();
    });
}

TGroupChatWindows::~TGroupChatWindows()
{
    closeAll();
}

TfrmGroupTalk *TGroupChatWindows::window(const QString &groupId) const
{
    // Null for a group with no entry, and also when the window has been deleted (the QPointer has
    // gone null).
    return m_windows.value(groupId);
}

QList<TfrmGroupTalk *> TGroupChatWindows::windows() const
{
    QList<TfrmGroupTalk *> list;
    // Entries whose windows are already deleted are skipped.
    for (const QPointer<TfrmGroupTalk> &w : m_windows)
        if (w)
            list << w.data();
    return list;
}

TfrmGroupTalk *TGroupChatWindows::OpenGroupChatWindow(const QString &groupId)
{
    // OpenConversation is called even when a window already exists. When it returns null, no
    // window is returned or made, even one that is already open.
    TGroupChat &chat = m_session.groupChat();
    // Opening takes the group off the pending list and shows what is unread
    // once the view is ready.
    TConversationModel *model = chat.OpenConversation(groupId);
    if (!model)
        return nullptr;
    if (TfrmGroupTalk *w = window(groupId))
        return w;
    auto *w = new TfrmGroupTalk(m_session, m_heads, groupId, model);
    m_windows.insert(groupId, w);
    // Centres the window in the primary screen's available area, or in 1024×768 when there is no
    // screen. For example, an area 1920 wide with a window 600 wide puts the left edge at 660.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    w->move(area.left() + (area.width() - w->width()) / 2, area.top() + (area.height() - w->height()) / 2);
    connect(w, &TfrmGroupTalk::closed, this, &TGroupChatWindows::forget);
    connect(w, &TfrmGroupTalk::chatRequested, this, &TGroupChatWindows::chatRequested);
    connect(w, &TfrmGroupTalk::msgManagerRequested, this, &TGroupChatWindows::msgManagerRequested);
    connect(w, &TfrmGroupTalk::fileShareRequested, this, &TGroupChatWindows::fileShareRequested);
    emit windowOpened(w);
    return w;
}

void TGroupChatWindows::forget(const QString &groupId)
{
    // A group that is not in the map has had its conversation closed already, so this closes it
    // only once per window.
    if (!m_windows.remove(groupId))
        return;
    m_session.groupChat().CloseConversation(groupId);
}

void TGroupChatWindows::closeAll()
{
    // Iterates over a copy because the windows are deleted during the loop. Each window is
    // disconnected first, so nothing it emits while dying reaches forget. Each conversation is
    // closed directly instead.
    const auto open = m_windows;
    for (const QPointer<TfrmGroupTalk> &w : open) {
        if (!w)
            continue;
        disconnect(w, nullptr, this, nullptr);
        m_session.groupChat().CloseConversation(w->groupId());
        delete w.data();
    }
    m_windows.clear();
}

} // namespace qor
