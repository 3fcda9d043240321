// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace qor {

// The program-wide window colour. The main window sets it (113, 188, 235) when
// it is created; all parts 0 means it has not been set.
struct WindowColour {
    int red = 0;
    int green = 0;
    int blue = 0;
};
void setWindowColour(const WindowColour &colour);
WindowColour windowColour();

// True while a message box is open; the tray icon's click handlers do nothing then.
bool MessageBoxOpen();

// Icon kinds and the button kind of ShowMessageBox.
enum : int { IconQuestion = 0, IconInformation = 1, IconError = 2, IconWarning = 3 };
enum : int { ButtonsOk = 1, ButtonsOkCancel = 2 };

// The program's only message box: modal, on top, centred on the screen.
// Button kind 1 shows one OK button, any other value OK and Cancel. Returns
// true when closed with OK; Cancel, Esc and the close box return false. The
// text is shown as plain text (it may come from a peer).
bool ShowMessageBox(const QString &text, const QString &caption, int iconKind, int buttonKind);

// The message box form, made for one call. Lives on the GUI thread.
class TfrmDlg : public QDialog {
    Q_OBJECT
public:
    TfrmDlg();

    // Set before Prepare().
    QString CaptionText;
    QString MessageText;
    int IconKind = IconInformation;
    int ButtonKind = ButtonsOk;

    // Colour, size to the text, caption, buttons and icon, then centre on the screen.
    void Prepare();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    bool handleKeyRelease(QKeyEvent *event);

    QLabel *m_images[4] = {};
    QLabel *pnlText = nullptr;
    QWidget *pnlButton = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *Btn_OK = nullptr;
};

} // namespace qor
