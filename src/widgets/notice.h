#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QLabel;
class QSystemTrayIcon;
class QTimer;

namespace qor {

// The small notice window used where there is no tray: frameless, near the
// bottom-right of the screen, title and text as plain text (names come from
// peers), closing itself after its keep time. Lives on the GUI thread.
class TfrmNotice : public QWidget {
    Q_OBJECT
public:
    TfrmNotice();

    // Shows (or replaces) the title and text; closes keepSeconds from now.
    void showNotice(const QString &title, const QString &text, int keepSeconds);

private:
    QLabel *lbTitle = nullptr;
    QLabel *lbText = nullptr;
    QTimer *m_close = nullptr;
};

// How a window tells the user about an event: the tray's balloon when there is
// a tray, else the notice window. One notice at a time; a new one replaces it.
class TNotices : public QObject {
    Q_OBJECT
public:
    // tray may be null (no tray on this desktop).
    explicit TNotices(QSystemTrayIcon *tray, QObject *parent = nullptr);
    ~TNotices() override;

    void show(const QString &title, const QString &text, int keepSeconds);

private:
    QSystemTrayIcon *m_tray;
    // A top-level window of its own: parenting it to a window would hide it with that window.
    QPointer<TfrmNotice> m_window;
};

} // namespace qor
