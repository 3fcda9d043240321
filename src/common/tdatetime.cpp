#include "common/tdatetime.h"

#include "common/clock.h"

#include <cmath>

namespace qor {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
} // namespace

TDateTime TDateTime::fromDateTime(const QDateTime &local)
{
    if (!local.isValid())
        return TDateTime();
    const QDateTime l = local.toLocalTime();
    const qint64 days = kEpoch.daysTo(l.date());
    const double frac = double(l.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Before the epoch the whole part counts down while the fraction still
    // counts the time of day forwards.
    return TDateTime(days >= 0 ? double(days) + frac : double(days) - frac);
}

TDateTime TDateTime::now()
{
    return fromDateTime(QDateTime::fromMSecsSinceEpoch(clock().wallMs()));
}

QDateTime TDateTime::toDateTime() const
{
    if (!std::isfinite(value) || std::fabs(value) > 2.0e6)
        return QDateTime();
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(frac * double(kMsPerDay)));
    if (ms >= kMsPerDay)
        ms = kMsPerDay - 1;
    const QDate date = kEpoch.addDays(qint64(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString TDateTime::toText() const
{
    const QDateTime dt = toDateTime();
    if (!dt.isValid())
        return QString();
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TDateTime TDateTime::fromText(const QString &text, bool *ok)
{
    QDateTime dt = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (ok)
        *ok = dt.isValid();
    return dt.isValid() ? fromDateTime(dt) : TDateTime();
}

} // namespace qor
