#pragma once

#include <QObject>
#include <QPixmap>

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
    void setStatus(int status);
    // Handlers stay detached until the window has finished creating itself.
    void setHandlersAttached(bool on) { m_attached = on; }

signals:
    void doubleClicked();
    void rightClicked();

private:
    QSystemTrayIcon *m_icon = nullptr;
    bool m_attached = false;
};

} // namespace qor
