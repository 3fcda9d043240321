// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;

namespace qor {

// Adds amount to the blue, green and red of every pixel (clamped to 0..255),
// leaving alpha; the result is 32 bits per pixel.
QImage AdjustBrightness(const QImage &picture, int amount);

// The screen capture overlay: a frozen, darkened copy of the whole desktop in
// which the user drags a rectangle (shown at full brightness), moves it, and
// sends it with Space, Enter or a double click; Esc or the right button drops
// the selection, then closes. The picture goes to the clipboard and into
// Temp, and its path to the owner. One overlay at a time. Lives on the GUI thread.
class TCopyScreenForm : public QWidget {
    Q_OBJECT
public:
    enum Phase { NoSelection = 0, Selecting = 1, Selected = 2 };
    // What the desktop looks like now; tests hand in a known picture.
    using Grabber = std::function<QImage()>;
    // Takes every screen of the desktop.
    static QImage grabDesktop();

    // What start() grabs: grabDesktop unless replaced (an empty grabber restores it).
    static void setGrabber(Grabber grab);

    // Starts a capture for owner (may be null); nothing when an overlay is open.
    // done receives the saved picture's path when a selection is sent.
    static TCopyScreenForm *start(QWidget *owner, const QString &ownMac, std::function<void(const QString &)> done);
    static TCopyScreenForm *current();
    ~TCopyScreenForm() override;

    int phase() const { return m_phase; }
    QRect selection() const; // ordered corners; null without one
    const QImage &screenPicture() const { return m_screen; }
    QString infoText() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    TCopyScreenForm(QWidget *owner, const QString &ownMac, std::function<void(const QString &)> done,
                    const QImage &screen);
    void CancelOrClose();
    void SendSelection();
    void setHints();
    bool insideSelection(const QPoint &p) const;

    QPointer<QWidget> m_owner;
    QString m_mac;
    std::function<void(const QString &)> m_done;
    QImage m_screen;
    QImage m_dimmed;
    int m_phase = NoSelection;
    bool m_buttonDown = false;
    int m_left = -1, m_top = -1, m_right = -1, m_bottom = -1;
    QPoint m_dragAnchor;
    QWidget *PnlInfo = nullptr;
    QLabel *LblRGB = nullptr;
    QLabel *LblActionInfo = nullptr;
    QLabel *LblCancelInfo = nullptr;
    QLabel *LblSizeInfo = nullptr;
};

} // namespace qor
