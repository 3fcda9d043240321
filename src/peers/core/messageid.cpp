// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/messageid.h"

#include "common/clock.h"

#include <QDateTime>

#include <QThread>

namespace qor {

namespace {
// Any id at or above this value is followed by 1, including a late seed such as 235959999 for
// 23:59:59.999. Ids after the first advance therefore stay in 1..88888889.
constexpr qint32 kWrapAt = 88888889;
}

MessageIdCounter::MessageIdCounter()
    : MessageIdCounter(seedFromTime(QDateTime::fromMSecsSinceEpoch(clock().wallMs()).time()))
{
}

MessageIdCounter::MessageIdCounter(qint32 seed) : m_id(seed), m_thread(QThread::currentThread()) {}

qint32 MessageIdCounter::current() const
{
    assertThread();
    return m_id;
}

void MessageIdCounter::advance()
{
    assertThread();
    m_id = next(m_id);
}

qint32 MessageIdCounter::seedFromTime(const QTime &t)
{
    // For example, 13:45:07.250 gives ((13*100+45)*100+7)*1000+250 = 134507250. The largest value,
    // 235959999, fits in qint32.
    return ((t.hour() * 100 + t.minute()) * 100 + t.second()) * 1000 + t.msec();
}

qint32 MessageIdCounter::next(qint32 id)
{
    return id < kWrapAt ? id + 1 : 1;
}

void MessageIdCounter::assertThread() const
{
    // This is checked only in debug builds, against the thread recorded when the counter was
    // constructed.
    Q_ASSERT_X(QThread::currentThread() == m_thread, "MessageIdCounter", "used off its thread");
}

} // namespace qor
