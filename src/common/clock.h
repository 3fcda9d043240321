#pragma once

#include <QtGlobal>

namespace qor {


// The one seam through which core code reads time, so tests of the long
// time limits (8 s, 10 s, 60 s, 300 s) can run against a fake clock.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds; only differences mean anything.
    virtual qint64 steadyMs() const = 0;
};

// The process-wide clock: the real one unless a test installed another.
Clock &clock();
// Installs c (not owned) as the process clock; nullptr restores the real one.
void setClock(Clock *c);

} // namespace qor
