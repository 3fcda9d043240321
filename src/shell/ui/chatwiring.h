// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace qor {

class TQorClient;
class THeadImages;
class TTrayIcon;
class TMSNPopUp;
class TChatWindows;
class TfrmTalk;
class TfrmGroupTalk;
class TGroupChatWindows;

// What the main window does for chats: opens chat and group chat windows, follows the
// pending conversations with the tray hint and animation, shows the pop-up
// notice and opens the conversation it names, and brings a chat window
// forward when a chat, shake or delivery failure arrives for it. Lives on
// the GUI thread.
class TChatWiring : public QObject {
    Q_OBJECT
public:
    TChatWiring(TQorClient &session, THeadImages &heads, TTrayIcon &tray, const QString &appTitle,
                QObject *parent = nullptr);
    ~TChatWiring() override;

    TChatWindows &windows() { return *m_windows; }
    TGroupChatWindows &groupWindows() { return *m_groupWindows; }
    TMSNPopUp &popup() { return *m_popup; }

    // The chat window of mac shown normal, in front and flashed; null for a key not in the roster.
    TfrmTalk *OpenChat(const QString &mac);
    // The same, with the history panel shown.
    TfrmTalk *OpenChatHistory(const QString &mac);
    // The group's chat window shown normal, in front and flashed; null for a group not held or left.
    TfrmGroupTalk *OpenGroupChat(const QString &groupId);
    // Tray double click: opens the first pending conversation; false when there is none.
    bool openFirstPending();
    // The pop-up was clicked: link value = kind digit + conversation key.
    void MSNURLClick(const QString &linkValue);
    void UpdateTrayHint();
    void StartTrayAnimation();
    // Closes the chat windows and the pop-up before the session stops.
    void shutDown();

private:
    void unreadChanged();
    void openConversation(int kind, const QString &key);

    TQorClient &m_session;
    THeadImages &m_heads;
    TTrayIcon &m_tray;
    QString m_appTitle;
    std::unique_ptr<TChatWindows> m_windows;
    std::unique_ptr<TGroupChatWindows> m_groupWindows;
    // A top-level window of its own: parented to the main window it would hide with it.
    std::unique_ptr<TMSNPopUp> m_popup;
    QString m_animatedKey;
};

} // namespace qor
