// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui/chatwiring.h"

#include "conversations/core/chatservice.h"
#include "conversations/core/fileoffers.h"
#include "conversations/core/unreadqueue.h"
#include "conversations/ui/chatwindows.h"
#include "conversations/ui/historypanel.h"
#include "conversations/ui/talkwindow.h"
#include "groups/core/groupchat.h"
#include "groups/ui/groupchatwindows.h"
#include "groups/ui/grouptalkwindow.h"
#include "history/ui/msgmanage.h"
#include "peers/core/heads.h"
#include "session/qorclient.h"
#include "sharing/ui/sharewindow.h"
#include "shell/ui/trayicon.h"
#include "widgets/headimages.h"
#include "widgets/popupnotice.h"

#include <QApplication>

namespace qor {

TChatWiring::TChatWiring(TQorClient &session, THeadImages &heads, TTrayIcon &tray, const QString &appTitle,
                         QObject *parent)
    : QObject(parent), m_session(session), m_heads(heads), m_tray(tray), m_appTitle(appTitle),
      m_windows(std::make_unique<TChatWindows>(session, heads)),
      m_groupWindows(std::make_unique<TGroupChatWindows>(session, heads)), m_popup(std::make_unique<TMSNPopUp>())
{
    TChatService &chat = session.chat();
    connect(&chat.unread(), &TUnreadQueue::changed, this, &TChatWiring::unreadChanged);
    // The pop-up key is the kind number written before the conversation key, and MSNURLClick
    // splits it back at the first character. For example, kind 2 with key "g7" gives "2g7".
    connect(&chat.unread(), &TUnreadQueue::popupRequested, this,
            [this](const QString &title, const QString &text, int kind, const QString &key, int seconds) {
                m_popup->ShowPopUp(title, text, seconds, QString::number(kind) + key, kind);
            });
    connect(m_popup.get(), &TMSNPopUp::linkClicked, this, &TChatWiring::MSNURLClick);

    // This only raises and flashes a window that is already open. A chat without an open window is
    // left alone.
    connect(&chat, &TChatService::chatShown, this, [this](const QString &mac) {
        if (TfrmTalk *w = m_windows->window(mac)) {
            w->raise();
            QApplication::alert(w);
        }
    });
    connect(&chat, &TChatService::shakeArrived, this, [this](const QString &mac) {
        // A shake opens the window if it is not open yet. showNormal runs before the shake, so a
        // minimized window is restored first and the shake can be seen.
        if (TfrmTalk *w = m_windows->OpenChatWindow(mac)) {
            w->showNormal();
            w->ShakeWindow();
            QApplication::alert(w);
        }
    });
    connect(&chat, &TChatService::deliveryFailed, this, [this](const QString &mac) {
        if (TfrmTalk *w = m_windows->window(mac))
            QApplication::alert(w);
    });
    connect(&session.groupChat(), &TGroupChat::messageShown, this, [this](const QString &groupId) {
        TfrmGroupTalk *w = m_groupWindows->window(groupId);
        // Only a group window that is not already active is flashed.
        if (w && !w->isActiveWindow())
            QApplication::alert(w);
    });
    connect(m_groupWindows.get(), &TGroupChatWindows::chatRequested, this, &TChatWiring::OpenChat);
    // A chat that came through the rendezvous server opens its window, shown in front and flashed.
    connect(&session.rendezvous(), &TRendezvous::openChatRequested, this, &TChatWiring::OpenChat);
    // The history panels' message manager button opens the conversation there.
    connect(m_windows.get(), &TChatWindows::windowOpened, this, [this](TfrmTalk *w) {
        // This runs once for each newly opened chat window. The button is enabled only if the
        // message manager instance exists at the moment the window opens.
        THistoryPanel &history = w->historyPanel();
        history.setMsgManagerAvailable(TFrm_MsgManage::instance() != nullptr);
        // The window is the context object, so this connection ends when the window is destroyed.
        // mac is captured by value, and the roster lookup happens at click time, so a user who has
        // left the roster opens nothing.
        connect(&history, &THistoryPanel::msgManagerRequested, w, [this, mac = w->mac()] {
            if (const TUserObject *u = m_session.roster().user(mac))
                TFrm_MsgManage::ShowFor(mac, u->card.UserName, false);
        });
    });
    connect(m_groupWindows.get(), &TGroupChatWindows::windowOpened, this, [](TfrmGroupTalk *w) {
        w->historyPanel().setMsgManagerAvailable(TFrm_MsgManage::instance() != nullptr);
        // The button is found by object name. A window without that child keeps its button as it
        // is.
        if (QWidget *share = w->findChild<QWidget *>(QStringLiteral("btnFileShare")))
            share->setEnabled(TFrm_Share::instance() != nullptr);
    });
    connect(m_groupWindows.get(), &TGroupChatWindows::fileShareRequested, this, [] {
        if (TFrm_Share *share = TFrm_Share::instance())
            share->showShare();
    });
    connect(m_groupWindows.get(), &TGroupChatWindows::msgManagerRequested, this, [this](const QString &groupId) {
        if (const TGroupEntry *g = m_session.roster().group(groupId))
            TFrm_MsgManage::ShowFor(groupId, g->card.GroupName, true);
    });
    TFileOffers &offers = session.offers();
    connect(&offers, &TFileOffers::offersArrived, this, [this](const QString &mac) {
        // Arriving offers open the chat window if needed and give it a minimum size of 600 x 500
        // before presenting it.
        if (TfrmTalk *w = m_windows->OpenChatWindow(mac)) {
            w->setMinimumSize(600, 500);
            TChatWindows::present(w, true);
        }
    });
    connect(&offers, &TFileOffers::refused, this, [this](const QString &mac) {
        TfrmTalk *w = m_windows->window(mac);
        if (w && !w->isActiveWindow())
            QApplication::alert(w);
    });
    // Sets the tray hint and picture for whatever is already pending when this object is built.
    StartTrayAnimation();
}

TChatWiring::~TChatWiring()
{
    // shutDown runs here as well, so the windows and pop-ups close even if shutDown was never
    // called.
    shutDown();
}

void TChatWiring::shutDown()
{
    m_windows->closeAll();
    m_groupWindows->closeAll();
    m_popup->ClosePopUps();
}

TfrmTalk *TChatWiring::OpenChat(const QString &mac)
{
    // present is asked to show the window normal, in front and flashed (the true argument).
    TfrmTalk *w = m_windows->OpenChatWindow(mac);
    TChatWindows::present(w, true);
    return w;
}

TfrmTalk *TChatWiring::OpenChatHistory(const QString &mac)
{
    // The history panel is shown after the window has been presented, and only for a non-null
    // window.
    TfrmTalk *w = OpenChat(mac);
    if (w)
        w->showHistoryPanel(true);
    return w;
}

TfrmGroupTalk *TChatWiring::OpenGroupChat(const QString &groupId)
{
    TfrmGroupTalk *w = m_groupWindows->OpenGroupChatWindow(groupId);
    TChatWindows::present(w, true);
    return w;
}

bool TChatWiring::openFirstPending()
{
    const TUnreadQueue &unread = m_session.chat().unread();
    if (unread.isEmpty())
        return false;
    // Only the first entry is opened. The queue itself is not changed here.
    const TPendingEntry first = unread.entries().first();
    openConversation(first.kind, first.key);
    return true;
}

void TChatWiring::MSNURLClick(const QString &linkValue)
{
    bool ok = false;
    // The first character is read as the kind. If it is not a number, kind 1 is used. The key is
    // always the text after the first character, so "2abc" opens group "abc" and "xabc" opens chat
    // "abc". An empty link gives kind 1 with an empty key.
    int kind = linkValue.left(1).toInt(&ok);
    if (!ok)
        kind = 1;
    openConversation(kind, linkValue.mid(1));
    // Every pop-up closes after a click, not only the one that was clicked.
    m_popup->ClosePopUps();
}

void TChatWiring::openConversation(int kind, const QString &key)
{
    // A kind other than 1 or 2 opens nothing.
    if (kind == 1)
        OpenChat(key);
    else if (kind == 2)
        OpenGroupChat(key);
}

void TChatWiring::unreadChanged()
{
    // The test compares keys only, so a new first entry with the same key but another kind counts
    // as unchanged and only refreshes the hint.
    const TUnreadQueue &unread = m_session.chat().unread();
    // A new first entry changes the picture; a count only the hint.
    if (unread.isEmpty() || !m_tray.animating() || unread.entries().first().key != m_animatedKey)
        StartTrayAnimation();
    else
        UpdateTrayHint();
}

void TChatWiring::UpdateTrayHint()
{
    m_tray.setHint(m_session.chat().unread().TrayHint(m_appTitle));
}

void TChatWiring::StartTrayAnimation()
{
    // The hint is updated before anything else, so it stays current even when the queue is empty.
    UpdateTrayHint();
    // The animation is always stopped and m_animatedKey cleared first. An empty queue therefore
    // leaves no animation and an empty key, which makes the next unreadChanged restart the
    // animation.
    m_tray.stopAnimation();
    m_animatedKey.clear();
    const TUnreadQueue &unread = m_session.chat().unread();
    if (unread.isEmpty())
        return;
    const TPendingEntry &first = unread.entries().first();
    // Kind 2 uses the group picture. Any other kind looks the key up as a user. A missing user
    // gets image 2, and a negative headIndex falls back to the built-in head named by the card's
    // UserHead.
    int image = THeads::kGroupImage;
    if (first.kind != 2) {
        const TUserObject *u = m_session.roster().user(first.key);
        image = !u ? 2 : u->headIndex >= 0 ? u->headIndex : THeads::builtInHeadNumber(u->card.UserHead);
    }
    // Remembered so that unreadChanged can tell whether the first entry has changed.
    m_animatedKey = first.key;
    m_tray.startAnimation(m_heads.small(image));
}

} // namespace qor
