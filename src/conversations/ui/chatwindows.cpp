// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/chatwindows.h"

#include "conversations/core/chatservice.h"
#include "conversations/core/unreadqueue.h"
#include "conversations/ui/talkwindow.h"
#include "session/qorclient.h"

#include <QApplication>
#include <QScreen>

namespace qor {

// Both references are stored, so the session and the head images must outlive this object and
// every window it opens.
TChatWindows::TChatWindows(TQorClient &session, THeadImages &heads, QObject *parent)
    : QObject(parent), m_session(session), m_heads(heads)
{
}

TChatWindows::~TChatWindows()
{
    // Closes every window still open and its conversation; windowClosed is not emitted for them.
    closeAll();
}

TfrmTalk *TChatWindows::window(const QString &mac) const
{
    // A missing key and a window already destroyed both read as null, since entries are held as
    // QPointer.
    return m_windows.value(mac);
}

QList<TfrmTalk *> TChatWindows::windows() const
{
    // Skips entries whose window has been destroyed but not yet removed from the hash.
    QList<TfrmTalk *> list;
    for (const QPointer<TfrmTalk> &w : m_windows)
        if (w)
            list << w.data();
    return list;
}

TfrmTalk *TChatWindows::OpenChatWindow(const QString &mac)
{
    // A key not in the roster is refused before the chat service is touched.
    if (!m_session.roster().user(mac))
        return nullptr;
    TChatService &chat = m_session.chat();
    TConversationModel *model = chat.OpenConversation(mac);
    if (!model)
        return nullptr;
    // Opening is what ends the pending entry and the blinking head.
    chat.unread().remove(mac);
    m_session.roster().stopBlink(mac);

    // An existing window is reused; its unread messages are pushed only once the service reports
    // its view ready.
    if (TfrmTalk *w = window(mac)) {
        if (chat.isViewReady(mac))
            chat.ShowUnread(mac);
        return w;
    }
    auto *w = new TfrmTalk(m_session, m_heads, mac, model);
    // Inserted before place, which skips w explicitly while looking for a visible neighbour to
    // cascade from.
    m_windows.insert(mac, w);
    place(w);
    connect(w, &TfrmTalk::shownAt, this, [this](TfrmTalk *shown) { m_lastShown = shown; });
    connect(w, &TfrmTalk::closed, this, &TChatWindows::forget);
    emit windowOpened(w);
    return w;
}

// Example: previous at (100, 50), w 500x400, area 1920x1040 at the origin: 100+500+15 and
// 50+400+30 both fit, so w goes to (115, 80); otherwise it restarts at the area's top-left plus
// (15, 30).
void TChatWindows::place(TfrmTalk *w) const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Prefers the last shown window while it is visible, else any other visible window in hash
    // order.
    TfrmTalk *previous = m_lastShown && m_lastShown->isVisible() ? m_lastShown.data() : nullptr;
    for (auto it = m_windows.cbegin(); !previous && it != m_windows.cend(); ++it)
        if (it.value() && it.value() != w && it.value()->isVisible())
            previous = it.value();
    if (!previous) {
        w->move(area.left() + (area.width() - w->width()) / 2, area.top() + (area.height() - w->height()) / 2);
        return;
    }
    const QPoint p = previous->pos();
    if (p.x() + w->width() + kCascadeX < area.right() + 1 && p.y() + w->height() + kCascadeY < area.bottom() + 1)
        w->move(p + QPoint(kCascadeX, kCascadeY));
    else
        w->move(area.topLeft() + QPoint(kCascadeX, kCascadeY));
}

void TChatWindows::forget(const QString &mac)
{
    // A second close for the same key does nothing, so the conversation is closed once.
    if (!m_windows.remove(mac))
        return;
    m_session.chat().CloseConversation(mac);
    emit windowClosed(mac);
}

void TChatWindows::present(QWidget *w, bool flash)
{
    if (!w)
        return;
    // showNormal restores a minimised window before it is raised and activated.
    w->showNormal();
    w->raise();
    w->activateWindow();
    if (flash)
        QApplication::alert(w);
}

void TChatWindows::closeAll()
{
    // Iterates a copy so deleting windows cannot disturb the hash being walked.
    const auto open = m_windows;
    for (const QPointer<TfrmTalk> &w : open) {
        if (!w)
            continue;
        // Closed here rather than by the user: no question, no hand-over of the foreground.
        disconnect(w, nullptr, this, nullptr);
        // Called before the delete because w->mac() is still needed.
        m_session.chat().CloseConversation(w->mac());
        delete w.data();
    }
    m_windows.clear();
}

} // namespace qor
