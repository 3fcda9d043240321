// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>

class QSocketNotifier;

namespace qor::platform {

// Global hot keys: keys grabbed from the X server for the whole desktop, so
// they reach the program whichever window has the focus. Registration fails
// quietly where there is no X11 display or another client holds the key.
// Lives on the main thread.
class THotKeys : public QObject {
    Q_OBJECT
public:
    explicit THotKeys(QObject *parent = nullptr);
    ~THotKeys() override;

    // code: key code in the low byte (letters, digits, F1-F24), 0x2000 Shift,
    // 0x4000 Ctrl, 0x8000 Alt. False when it could not be registered (0, no
    // display, unknown key, already grabbed).
    bool RegisterHotKey(int id, quint16 code);
    void UnregisterAll();

signals:
    void activated(int id);

private:
    struct Grab {
        quint8 keycode = 0;
        quint16 modifiers = 0;
    };
    bool connectDisplay();
    void readEvents();

    struct Display;
    Display *m_display = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, Grab> m_grabs;
};

} // namespace qor::platform
