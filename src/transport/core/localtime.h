// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace qor::transport {

// Local wall time for acknowledgements without a time-zone lookup per call:
// glibc's localtime() stats /etc/localtime on every call when TZ is unset,
// which cost more than the rest of an acknowledgement. The offset from UTC
// is looked up again once a second (or when the wall clock steps back), so
// a zone or daylight-saving change shows within a second.
class LocalTimeCache {
public:
    struct Now {
        double days = 0; // TDateTime value: days since 1899-12-30, local
        int msOfDay = 0; // local milliseconds since midnight
    };
    Now now();

private:
    qint64 m_offsetMs = 0;
    qint64 m_checkedAtUtcMs = -1;
};

} // namespace qor::transport
