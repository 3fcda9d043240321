// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

namespace qor {

class TQorClient;
class THeadImages;
class TfrmTalk;

// The open one-to-one chat windows, at most one per colleague. Opening one
// opens the conversation in the chat service (its pending entry goes, the
// head stops blinking); closing it closes the conversation. Lives on the GUI
// thread.
class TChatWindows : public QObject {
    Q_OBJECT
public:
    static constexpr int kCascadeX = 15, kCascadeY = 30;

    TChatWindows(TQorClient &session, THeadImages &heads, QObject *parent = nullptr);
    ~TChatWindows() override;

    // The window of mac with its unread messages shown, created when missing;
    // null for a key not in the roster. Showing it is left to the caller.
    TfrmTalk *OpenChatWindow(const QString &mac);
    TfrmTalk *window(const QString &mac) const;
    QList<TfrmTalk *> windows() const;
    // Shows w in its normal state in front of the other windows, its task-bar
    // button flashed when flash is set.
    static void present(QWidget *w, bool flash);
    // Closes every window (the session is about to stop).
    void closeAll();

signals:
    void windowOpened(TfrmTalk *window);
    void windowClosed(const QString &mac);

private:
    void place(TfrmTalk *w) const;
    void forget(const QString &mac);

    TQorClient &m_session;
    THeadImages &m_heads;
    QHash<QString, QPointer<TfrmTalk>> m_windows;
    QPointer<TfrmTalk> m_lastShown;
};

} // namespace qor
