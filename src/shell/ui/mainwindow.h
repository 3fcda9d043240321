// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/qorclient.h"

#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QAction;
class QStackedWidget;
class QToolButton;

namespace qor {

class TDMOperate;
class THeadImages;
class TFrameBehaviour;
class TFriendTree;
class TGroupTree;
class TRecentContacts;
class TOwnCardHeader;
class TFriendSearch;
class TPhoneBookPage;
class TSideButtons;
class TTrayIcon;
class TChatWiring;
class TfrmGroupSend;
class TFrm_MsgManage;
class TFrm_Share;
class TGroupCommands;
class TfrmSystemSetup;
class TAboutBox;
namespace platform {
class THotKeys;
}

// The application title shown in the window, the tray and the exit question.
extern const QString kApplicationTitle;

// What the main window needs beyond the session.
struct TfrmAOOptions {
    // The program the autostart entry starts.
    QString program;
};

// The main window: a view of the session. Shows the own card, the friend,
// group and recent trees, the search and the side buttons. It is made before
// the session starts, so its views watch the roster load (StartQor runs the
// order), and stops the session when destroyed. Lives on the GUI thread.
class TfrmAO : public QWidget {
    Q_OBJECT
public:
    // Runs the creation steps on an opened session (store open, settings loaded), not yet started.
    explicit TfrmAO(TQorClient &session, const TfrmAOOptions &options = {}, QWidget *parent = nullptr);
    ~TfrmAO() override;

    TQorClient &client() { return m_session; }
    TFrameBehaviour &frame() { return *m_frame; }
    // The session's start() returned failure: what needs the running session (tray,
    // hot keys, update prompts), or the identity failure's box.
    void SessionStarted(TQorClient::Failure failure);
    // Settings or identity failed: the program ends after creation.
    bool terminateRequested() const { return m_terminate; }
    bool engineRunning() const;

    // "打开窗口": back from the tray, on screen and in front.
    void nShowFrmClick();
    // Hides to the tray (minimises where there is no tray).
    void hideToTray();
    // The end of the user's session: no questions, no offline message.
    void EndSession();
    // Asked to end from outside (SIGTERM, a logout's SIGHUP): no questions, but
    // colleagues are told, as after "退出".
    void QuitWithoutAsking();
    // Runs the destruction steps once.
    void FormDestroy();
    // Shows the page of a side button as its click does.
    void pressSideButton(int id);
    // The menu `pmSetMenu` as shown from the main-menu button, the tray or a tree.
    enum class MenuUse { MainButton, Tray, TreeSpace };
    QMenu *prepareMainMenu(MenuUse use);
    // Chat windows, the pending conversations' tray and pop-up.
    TChatWiring &chat() { return *m_chat; }
    // "群发文件": the group send window shown with the rows of macs selected.
    void nGroupSendClick(const QStringList &macs);
    TfrmGroupSend &groupSendWindow() { return *m_groupSend; }
    // "系统设置": made on first use, then shown again.
    TfrmSystemSetup &systemSetup();
    // The "我的群" page's commands and group windows.
    TGroupCommands &groupCommands() { return *m_groupCommands; }

signals:
    // A chat window opens on the first; the group chat windows follow the second.
    void chatRequested(const QString &mac);
    void groupChatRequested(const QString &groupId);
    // The close was accepted: the program should end.
    void quitRequested();
    void firstPainted();
    // The screenshot hot key was pressed.
    void screenshotRequested();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void buildWidgets();
    // The close is final: tell colleagues and ask the program to end.
    void acceptClose();
    void buildMenus();
    void popUpLater(QMenu *menu);
    void treeMenu(QWidget *tree, const QPoint &pos);
    void refreshCommand();
    void updateFriendLabel(int count);
    void mouseHook(QWidget *target, QMouseEvent *e);
    void applyColours();
    void attachUpdatePrompts();

    TQorClient &m_session;
    TDMOperate &m_dm;
    TfrmAOOptions m_options;
    std::unique_ptr<THeadImages> m_heads;
    TFrameBehaviour *m_frame = nullptr;
    TTrayIcon *m_tray = nullptr;
    platform::THotKeys *m_hotKeys = nullptr;
    TChatWiring *m_chat = nullptr;
    TGroupCommands *m_groupCommands = nullptr;
    // A top-level window of its own for the whole run, freed before the heads it shows.
    std::unique_ptr<TfrmGroupSend> m_groupSend;
    std::unique_ptr<TFrm_MsgManage> m_msgManage;
    std::unique_ptr<TFrm_Share> m_share;
    std::unique_ptr<TfrmSystemSetup> m_setup;
    std::unique_ptr<TAboutBox> m_about;

    QWidget *pnlHead = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *bmpbtnMini = nullptr;
    QToolButton *bmpbtnClose = nullptr;
    TOwnCardHeader *m_ownCard = nullptr;
    TFriendSearch *m_search = nullptr;
    TPhoneBookPage *m_phoneBook = nullptr;
    QWidget *pnlBody = nullptr;
    TSideButtons *m_side = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *pnlFriend = nullptr;
    QStackedWidget *m_friendViews = nullptr;
    QLabel *lbMyFriend = nullptr;
    TFriendTree *tvMyFriend = nullptr;
    TRecentContacts *tvMyHotFriend = nullptr;
    TGroupTree *tvMyGroup = nullptr;
    QWidget *pnlStatus = nullptr;
    QLabel *lbIP = nullptr;
    QToolButton *btn7 = nullptr;

    QMenu *pmSetMenu = nullptr;
    QMenu *pmFriendMenu = nullptr;
    QAction *nShowFrm = nullptr;
    QAction *nRefresh = nullptr;
    QAction *nExpandAll = nullptr;
    QAction *nCollapseAll = nullptr;
    QAction *nExit = nullptr;
    QAction *nMsgManage = nullptr;
    QAction *nFileShare = nullptr;
    QAction *N1 = nullptr; // "更新"
    QAction *nSetup = nullptr;
    QAction *nHelp = nullptr;
    QAction *nAbout = nullptr;
    QAction *nChat = nullptr;
    QAction *nFriendInfo = nullptr;
    QAction *nTalkHistory = nullptr;
    QAction *nGroupSend = nullptr;
    QString m_menuUser;          // the user whose node was right-clicked
    QStringList m_menuGroupKeys; // the users "群发文件" pre-selects from that node
    QList<QAction *> m_separators;

    QTimer tmrPopUp;
    QPointer<QMenu> m_popUpMenu;
    QPoint m_popUpPos;

    bool m_firstShowDone = false;
    bool m_endingSession = false;
    bool m_destroyed = false;
    bool m_closed = false;
    bool m_terminate = false;
    bool m_updating = false; // the updater runs: the client ends without asking
    bool m_labelUpdates = false;
    bool m_painted = false;
    int m_onlineCount = 1;
};

} // namespace qor
