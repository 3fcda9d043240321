// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "conversations/core/content.h"

#include <QObject>

class QEvent;
class QTimer;
class QToolButton;
class QMenu;
class QWidget;

namespace qor {

class TQorClient;
class TChatInputBox;

// What every chat window does with its input box: the send keys (Enter or
// Ctrl+Enter; an Enter held down after a send leaves nothing behind), the
// chat font shared by every open input box, the emoticon picker, pictures
// from files and from the clipboard, and the content made ready to send.
// Lives on the GUI thread.
class TChatComposer : public QObject {
    Q_OBJECT
public:
    enum SendMode { EnterSends = 0, CtrlEnterSends = 1 };

    // box and window are the window's own; the composer is its child.
    TChatComposer(TQorClient &session, TChatInputBox *box, QWidget *window);
    ~TChatComposer() override;

    int sendMode() const { return m_mode; }
    void setSendMode(int mode);
    // The user's choice: every open composer takes it and it is stored.
    void chooseSendMode(int mode);
    // The send button's drop-down ("nCEnter", "nEnter"), ticked as the mode
    // changes in any window; owned by parent.
    QMenu *sendTypeMenu(QWidget *parent);
    // The input box's pop-up: cut, copy, paste, select all, clear.
    QMenu *inputMenu(QWidget *parent);
    // The key events of the box, from the window's event filter: true when taken.
    bool filterKey(QObject *watched, QEvent *event);

    TFontBlock fontBlock() const;
    void setChatFont(const TFontBlock &font);
    // The font dialog ("frmChatFont", a child of the window): the font and colour
    // chosen are stored and given to every open input box.
    void chooseFont();
    // The picker opens at the window's left edge, its top at y (global).
    void showFaces(int y);
    void choosePicture();
    // "截取屏幕图像": hideWindow first hides the chat window ("隐藏当前窗体"); the
    // capture starts a moment later so the window is gone from the screen, and
    // the picture lands in the input box.
    void captureScreen(bool hideWindow);
    // A finished capture: into the input box, the window shown and focused.
    void insertCapturedPicture(const QString &file);
    // Makes button the capture button: a click captures, its drop-down offers
    // "截取当前屏幕" and "隐藏当前窗体".
    void attachCaptureButton(QToolButton *button);
    // A bitmap on the clipboard goes in as a picture, anything else as text.
    void paste();
    TPreparedContent prepare() const;

signals:
    // A send key was pressed.
    void sendRequested();
    void sendModeChanged(int mode);

private:
    TQorClient &m_session;
    TChatInputBox *m_box;
    QWidget *m_window;
    int m_mode = EnterSends;
    bool m_keyboardSend = false;
    QTimer *tmrCutForm = nullptr;
};

} // namespace qor
