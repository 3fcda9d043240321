// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qor::bench {

// Key presses posted to an input box from a thread of their own every 20 ms,
// so that a busy main thread delays their handling rather than their posting.
// delays: the milliseconds from each post to its handling.
class InputProbe : public QObject {
public:
    explicit InputProbe(QWidget *input);
    ~InputProbe() override;
    void start();
    // Stops posting; what is still queued is handled now.
    void stop();
    bool eventFilter(QObject *, QEvent *e) override;

    std::vector<double> delays;
    // The most resident memory seen at the posts, in MiB.
    std::atomic<double> rssPeak{0};

private:
    // The box may go with its window before the probe (the window closes at the end).
    QPointer<QWidget> m_input;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    std::deque<qint64> m_posted;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

// Resident memory of this process in MiB, read without Qt objects (any thread).
double residentMiB();

// Runs the event loop until pred holds, without spinning a core; false after timeoutMs.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs);

} // namespace qor::bench
