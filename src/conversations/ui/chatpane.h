// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSplitter>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QHBoxLayout;

namespace qor {

class TQorClient;
class TConversationView;
class TChatInputBox;
class TChatComposer;
class TUserHintWindow;

// What every conversation window is made of: the conversation view above
// the input panel (tool row, input box, close, send and the send-key menu),
// the typing component behind the box, and the window's balloon hint. Sees
// the window's events: the send keys, presses that hide the balloon, Esc
// anywhere closes the window. Lives on the GUI thread.
class TChatPane : public QSplitter {
    Q_OBJECT
public:
    static constexpr int kInputMinHeight = 185;

    // window: the conversation window it fills; height: the window's.
    TChatPane(TQorClient &session, QWidget *window, int height);
    ~TChatPane() override;

    // A window's own button, placed in the tool row before the history button.
    void addTool(QToolButton *button);
    void showBalloon(QWidget *at, const QString &text);
    // The window in the user's frame colour, its views and input box (and the
    // controls boxes selects) on the content colour with a border.
    void applyColours(const QString &boxes = QString());

    TConversationView *view() const { return wbTalkConent; }
    QWidget *inputPanel() const { return pnlInput; }
    TChatInputBox *box() const { return edtSendMsg; }
    TChatComposer *composer() const { return m_composer; }
    QToolButton *historyButton() const { return btnTalkHistory; }
    QPushButton *sendButton() const { return btnSend; }
    TUserHintWindow *balloon() const { return m_balloon; }

signals:
    // The send button or a send key.
    void sendRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    TChatComposer *m_composer = nullptr;
    TUserHintWindow *m_balloon = nullptr;
    QHBoxLayout *m_tools = nullptr;
    int m_ownTools = 0;

    TConversationView *wbTalkConent = nullptr;
    QWidget *pnlInput = nullptr;
    QToolButton *btnFont = nullptr;
    QToolButton *btnFace = nullptr;
    QToolButton *btnPictrue = nullptr;
    QToolButton *btnCutForm = nullptr;
    QToolButton *btnTalkHistory = nullptr;
    TChatInputBox *edtSendMsg = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnSend = nullptr;
    QToolButton *btnSendType = nullptr;
};

// The strip above a conversation: a head picture, a caption line named
// captionName and, at its right, the advertising panel when one is given.
QWidget *chatTopBar(QWidget *window, const char *captionName, QLabel **head, QLabel **caption,
                    QWidget *advert = nullptr);

} // namespace qor
