// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <atomic>

namespace qor {

// The default reads the system's wall time; a test clock may override it.
qint64 Clock::wallMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

namespace {
class SteadyClock final : public Clock {
public:
    SteadyClock() { m_timer.start(); }
    qint64 steadyMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

SteadyClock &steady()
{
    // Made on first use, so steady time counts from the first call and not from program start.
    static SteadyClock c;
    return c;
}

std::atomic<Clock *> g_clock{nullptr};
} // namespace

Clock &clock()
{
    // The acquire pairs with the release in setClock, so a clock installed on one thread is seen
    // fully built on another.
    Clock *c = g_clock.load(std::memory_order_acquire);
    return c ? *c : steady();
}

void setClock(Clock *c)
{
    g_clock.store(c, std::memory_order_release);
}

} // namespace qor
