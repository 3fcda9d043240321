// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace qor {

// The one seam through which core code reads time, so tests of the long
// time limits (8 s, 10 s, 60 s, 300 s) and of dates can run against a fake clock.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds; only differences mean anything.
    virtual qint64 steadyMs() const = 0;
    // Wall time: milliseconds since 1970-01-01 UTC.
    virtual qint64 wallMs() const;
};

// The process-wide clock: the real one unless a test installed another.
Clock &clock();
// Installs c (not owned) as the process clock; nullptr restores the real one.
void setClock(Clock *c);

} // namespace qor
