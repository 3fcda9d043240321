// SPDX-License-Identifier: GPL-3.0-or-later
#include "inputprobe.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QInputDevice>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace qor::bench {

// Takes the second field of /proc/self/statm, the resident page count, and scales it by the page
// size into MiB. A failed open, read or parse gives 0. Example: 25600 resident pages of 4096 bytes
// give 25600 * 4096 / 1048576 = 100 MiB.
double residentMiB()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return 0;
    char buf[128] = {};
    // At most 127 bytes are read, so the zeroed last byte still ends the string for sscanf.
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    long size = 0, resident = 0;
    if (n <= 0 || std::sscanf(buf, "%ld %ld", &size, &resident) != 2)
        return 0;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / double(1 << 20);
}

InputProbe::InputProbe(QWidget *input) : m_input(input)
{
    // A key event names the keyboard, made on first use: make it here, on the main thread.
    QInputDevice::primaryKeyboard();
    // The filter is installed before start, so every posted key press passes through eventFilter.
    input->installEventFilter(this);
    // The posting thread and eventFilter read this one clock, so a post time and a handling time
    // can be subtracted.
    m_clock.start();
}

InputProbe::~InputProbe()
{
    stop();
    if (m_input)
        m_input->removeEventFilter(this);
}

void InputProbe::start()
{
    m_running = true;
    // The box lives while the probe runs; the thread never reads the guarded pointer.
    QWidget *input = m_input;
    // The deadline grows by 20 ms each turn instead of sleeping 20 ms, so time spent posting does
    // not stretch the cadence. Each post time is queued before its event is posted, so the filter
    // finds that time already there when the event arrives.
    m_thread = std::thread([this, input] {
        auto next = std::chrono::steady_clock::now();
        while (m_running) {
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
            {
                std::lock_guard lock(m_mutex);
                m_posted.push_back(m_clock.nsecsElapsed());
            }
            QCoreApplication::postEvent(
                input, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
            rssPeak = std::max(rssPeak.load(), residentMiB());
        }
    });
}

void InputProbe::stop()
{
    if (!m_thread.joinable())
        return;
    m_running = false;
    // Joining before the flush means no post can arrive after it. The flush delivers what is still
    // queued while the box exists, so those key presses get their delays too.
    m_thread.join();
    if (m_input)
        QCoreApplication::sendPostedEvents(m_input, QEvent::KeyPress);
}

bool InputProbe::eventFilter(QObject *, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        std::lock_guard lock(m_mutex);
        if (!m_posted.empty()) {
            // Times are paired with key presses first in, first out. A post at 40,000,000 ns
            // handled at 43,500,000 ns gives 3.5 ms. Returning false lets the box still receive
            // the key.
            delays.push_back((m_clock.nsecsElapsed() - m_posted.front()) / 1e6);
            m_posted.pop_front();
        }
    }
    return false;
}

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The predicate is tested before each 5 ms turn of a nested event loop, so timers, posted
    // events and sockets keep running while waiting. A predicate that already holds returns true
    // at once.
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace qor::bench
