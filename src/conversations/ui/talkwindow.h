// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "conversations/core/conversationmodel.h"

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace qor {

class TQorClient;
class THeadImages;
class TConversationView;
class TChatInputBox;
class TChatPane;
class THistoryPanel;
class TFileTransferPanel;
class TChatComposer;

// `TfrmTalk`: the window in which the user talks with one colleague. Shows
// the conversation model of the chat service, sends what the input box
// holds, sends shakes, and shows the day-by-day history beside the
// conversation. Freed when closed; the chat windows registry opens it.
// Lives on the GUI thread.
class TfrmTalk : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600, kHeight = 520, kMinWidth = 600, kMinHeight = 513;
    static constexpr int kInfoPanelWidth = 182;
    static constexpr int kShakeMoves = 201;
    enum SendMode { EnterSends = 0, CtrlEnterSends = 1 }; // as TChatComposer's

    // model: the conversation opened for mac (not owned; it may go first).
    TfrmTalk(TQorClient &session, THeadImages &heads, const QString &mac, TConversationModel *model,
             QWidget *parent = nullptr);
    ~TfrmTalk() override;

    const QString &mac() const { return m_mac; }
    // Top line, peer panel, caption and head picture from the roster entry.
    void InitChatWindow();
    // 201 random cumulative moves of up to 3 px each way, then back in place.
    void ShakeWindow();
    bool shaking() const { return m_shakeMoves > 0; }
    // Ticks mode in every open chat window and stores it.
    void SetSendMode(int mode);
    int sendMode() const;
    // The input box shows the chat font.
    void setChatFont(const TFontBlock &font);

    void showHistoryPanel(bool shown);
    bool historyPanelShown() const { return m_historyShown; }
    bool viewReady() const { return m_viewReady; }
    THistoryPanel &historyPanel() { return *pnlHistory; }

    // The chat windows open now.
    static QList<TfrmTalk *> openWindows();

    // The buttons' commands.
    void btnSendClick();
    void btnGlintClick();
    void btnFontClick();
    void btnFaceClick();
    void btnPictrueClick();

signals:
    // Shown for the first time: where it stands now (the next window is placed by it).
    void shownAt(TfrmTalk *window);
    void closed(const QString &mac);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void buildWidgets();
    QWidget *buildInfoPanel();
    void showBalloon(QWidget *at, const QString &text);
    void lvUserInfoClick();
    void shakeStep();
    void userChanged(const QString &mac);
    void updateSidePanels();

    TQorClient &m_session;
    THeadImages &m_heads;
    QString m_mac;
    QPointer<TConversationModel> m_model;
    TChatPane *m_pane = nullptr;

    QLabel *imgHead = nullptr;
    QLabel *lvUserInfo = nullptr;
    TConversationView *wbTalkConent = nullptr;
    QWidget *pnlInput = nullptr;
    QToolButton *btnGlint = nullptr;
    QToolButton *btnSendFile = nullptr;
    QToolButton *btnSendFolder = nullptr;
    QToolButton *btnTalkHistory = nullptr;
    TChatInputBox *edtSendMsg = nullptr;
    QPushButton *btnSend = nullptr;

    QWidget *pnlUserInfo = nullptr;
    QLabel *lbUserName = nullptr;
    QLabel *lbUserGroup = nullptr;
    QLabel *lbPCName = nullptr;
    QLabel *lbUserIP = nullptr;
    QLabel *lbUserMac = nullptr;
    QWidget *pnlPhoto = nullptr;
    QLabel *imgPhoto = nullptr;

    TFileTransferPanel *pnlFiles = nullptr;
    TChatComposer *m_composer = nullptr;

    THistoryPanel *pnlHistory = nullptr;

    QTimer tmrShake;
    QPoint m_shakeOrigin;
    QPoint m_shakeOffset;
    int m_shakeMoves = 0;
    QString m_photoShown;
    bool m_viewReady = false;
    bool m_historyShown = false;
};

} // namespace qor
