// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

namespace qor {

// SIGINT, SIGTERM and SIGHUP (Ctrl-C, systemd, a desktop logout) turned into a
// signal on the event loop, so a program ends through its normal shut-down
// instead of the default handler's immediate exit. A signal handler may only
// write to a pipe; the loop reads it. One instance per process.
class TQuitSignals : public QObject {
    Q_OBJECT
public:
    explicit TQuitSignals(QObject *parent = nullptr);
    ~TQuitSignals() override;

    // False when the pipe could not be made: the default handlers stay.
    bool installed() const { return m_notifier != nullptr; }

signals:
    // Once per arriving signal, with its number.
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace qor
