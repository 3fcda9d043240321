// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

// The update log: <update folder>/update.log, one line per event ("time event"),
// written by the client's update check and by the updater. When it passes
// kMaxBytes it moves to update.log.1 (the older one is dropped), so both stay small.
inline constexpr qint64 kUpdateLogMaxBytes = 64 * 1024;
inline constexpr char kUpdateLogName[] = "update.log";

void AppendUpdateLog(const QString &folder, const QString &event);

// Text from a server or peer as it may stand in one log line: backslashes and
// control characters (line breaks among them) as \xNN, at most 200 characters.
QString LogText(const QString &text);

} // namespace qor
