// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/localtime.h"

#include "common/clock.h"

#include <QDateTime>

namespace qor::transport {

namespace {
constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 kRecheckMs = 1000;
constexpr qint64 kUnixEpochDays = 25569; // 1970-01-01 counted from 1899-12-30
} // namespace

LocalTimeCache::Now LocalTimeCache::now()
{
    const qint64 utc = clock().wallMs();
    // The offset is looked up on the first call, whenever the wall clock is below the last check,
    // or once 1000 ms have passed.
    if (m_checkedAtUtcMs < 0 || utc < m_checkedAtUtcMs || utc - m_checkedAtUtcMs >= kRecheckMs) {
        // offsetFromUtc() is in seconds, and it holds for the current instant, daylight saving
        // included.
        m_offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc()) * 1000;
        m_checkedAtUtcMs = utc;
    }
    const qint64 local = utc + m_offsetMs;
    // Division truncates toward zero, so a local time before 1970 gives a negative ms. In that
    // case ms is brought into 0..86399999 and a day is borrowed: local -1 ms gives day -1, ms
    // 86399999.
    qint64 day = local / kMsPerDay, ms = local % kMsPerDay;
    // Example: local noon on 1970-01-02 is day 1, ms 43200000, which gives days 25570.5 and
    // msOfDay 43200000.
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    // The same arithmetic as TDateTime::fromDateTime for dates after 1899.
    return {double(day + kUnixEpochDays) + double(ms) / double(kMsPerDay), int(ms)};
}

} // namespace qor::transport
