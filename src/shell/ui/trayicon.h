// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QTimer>

class QSystemTrayIcon;

namespace qor {

// The tray icon `RTI` with the status overlay. Where the desktop has no
// tray (Xvfb, offscreen) there is no icon and available() is false: hiding
// the main window then minimises it instead.
class TTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TTrayIcon(QObject *parent = nullptr);

    bool available() const { return m_icon != nullptr; }
    // Null where there is no tray.
    QSystemTrayIcon *icon() const { return m_icon; }
    void setHint(const QString &hint);
    QString hint() const { return m_hint; }
    void setStatus(int status);
    // Alternates the program icon (frame 0) with frame every kFrameMs until
    // stopAnimation(), which shows frame 0 again.
    void startAnimation(const QPixmap &frame);
    void stopAnimation();
    bool animating() const { return !m_frame.isNull(); }
    static constexpr int kFrameMs = 500;
    // Handlers stay detached until the window has finished creating itself.
    void setHandlersAttached(bool on) { m_attached = on; }

signals:
    void doubleClicked();
    void rightClicked();

private:
    void showFrame(bool second);

    QSystemTrayIcon *m_icon = nullptr;
    QIcon m_base;
    QPixmap m_frame;
    QTimer m_animation;
    QString m_hint;
    bool m_second = false;
    bool m_attached = false;
};

} // namespace qor
