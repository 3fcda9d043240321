// SPDX-License-Identifier: GPL-3.0-or-later
#include "benchutil.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

namespace qor::bench {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Sorts a copy: {4, 1, 3, 2} gives v[2] = 3.
    return v.empty() ? 0 : v[v.size() / 2];
}

QString storedContent(QRandomGenerator &rng, bool withWord)
{
    QString s;
    // 100 bytes at three characters each make 300, and the room up to 330 holds the nine-character
    // suffix.
    s.reserve(330);
    for (int i = 0; i < 100; ++i) {
        // Odd indices draw from 94 values starting at 0xA1, even ones from 40 values starting at
        // 0xB0.
        const int b = i % 2 ? 0xA1 + int(rng.bounded(94)) : 0xB0 + int(rng.bounded(40));
        s += QLatin1Char('$') + QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    if (withWord)
        s += QStringLiteral("$71$6F$72"); // "qor"
    return s;
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    // Unset, unparsable, zero or negative values all give fallback.
    return ok && v > 0 ? v : fallback;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // p * size is truncated and capped at the last index: 0.99 of 10 values gives index 9.
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

namespace {

// A "kB" field of /proc/PID/status in MiB.
double statusMiB(qint64 pid, const QByteArray &field)
{
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

double rssMiB(qint64 pid)
{
    return statusMiB(pid, "VmRSS:");
}

double peakRssMiB(qint64 pid)
{
    return statusMiB(pid, "VmHWM:");
}

void printFigure(const char *prefix, const char *name, double value, const char *unit)
{
    std::printf("%s.%s %.3f %s\n", prefix, name, value, unit);
    std::fflush(stdout);
}

void printRatio(const char *prefix, const char *name, double value)
{
    std::printf("%s.%s.ratio %.3f\n", prefix, name, value);
    std::fflush(stdout);
}

} // namespace qor::bench
