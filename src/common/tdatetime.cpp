// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/tdatetime.h"

#include "common/clock.h"

#include <QTimeZone>
#include <cmath>
#include <cstdio>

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
    // Digit by digit where local time has no daylight-saving gaps (the
    // general formatter costs microseconds per call, and exports make millions).
    static const bool noGaps = !QTimeZone::systemTimeZone().hasDaylightTime();
    if (noGaps && std::isfinite(value) && std::fabs(value) <= 2.0e6) {
        const double whole = std::trunc(value);
        qint64 ms = qint64(std::llround(std::fabs(value - whole) * double(kMsPerDay)));
        if (ms >= kMsPerDay)
            ms = kMsPerDay - 1;
        const QDate date = kEpoch.addDays(qint64(whole));
        if (date.year() >= 1 && date.year() <= 9999) {
            const int secs = int(ms / 1000);
            char text[20];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                          secs / 3600, secs / 60 % 60, secs % 60);
            return QString::fromLatin1(text, 19);
        }
    }
    const QDateTime dt = toDateTime();
    if (!dt.isValid())
        return QString();
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// "yyyy-MM-dd HH:mm:ss" read digit by digit: every stored row carries one, and
// the general date parser costs tens of microseconds each. Only where local
// time has no daylight-saving gaps, which the general path shifts.
bool fastFromText(const QString &text, TDateTime &out)
{
    static const bool noGaps = !QTimeZone::systemTimeZone().hasDaylightTime();
    if (!noGaps || text.size() != 19)
        return false;
    int v[6] = {};
    static constexpr int kStart[6] = {0, 5, 8, 11, 14, 17}, kLength[6] = {4, 2, 2, 2, 2, 2};
    static constexpr char kSep[] = " -- ::"; // kSep[f] precedes field f
    for (int f = 0; f < 6; ++f) {
        if (f > 0 && text.at(kStart[f] - 1) != QLatin1Char(kSep[f]))
            return false;
        for (int i = kStart[f]; i < kStart[f] + kLength[f]; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return false;
            v[f] = v[f] * 10 + (c - u'0');
        }
    }
    const QDate date(v[0], v[1], v[2]);
    if (!date.isValid() || v[3] > 23 || v[4] > 59 || v[5] > 59)
        return false;
    const qint64 days = kEpoch.daysTo(date);
    const double frac = double((v[3] * 3600 + v[4] * 60 + v[5]) * 1000) / double(kMsPerDay);
    out = TDateTime(days >= 0 ? double(days) + frac : double(days) - frac);
    return true;
}

} // namespace

TDateTime TDateTime::fromText(const QString &text, bool *ok)
{
    if (TDateTime fast; fastFromText(text, fast)) {
        if (ok)
            *ok = true;
        return fast;
    }
    QDateTime dt = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (ok)
        *ok = dt.isValid();
    return dt.isValid() ? fromDateTime(dt) : TDateTime();
}

} // namespace qor
