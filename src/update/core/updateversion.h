// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

// This program's version, "major.minor.release.build", as the build set it.
QString OwnVersion();

// True when offered is a later version than current. Both must be exactly four
// decimal parts; anything else is never newer. Parts compare as numbers, so
// 1.0.10.0 is newer than 1.0.9.0.
bool IsNewerVersion(const QString &current, const QString &offered);

// The text before the first '.', the part whose change makes an update mandatory.
QString MajorPart(const QString &version);

// A program's file version: the four-part version after the first marker
// "QorFileVersion=" in the file (the updater carries one in its data); empty
// when the file is missing or has none. The file is only read, never run.
QString ReadFileVersion(const QString &path);
inline constexpr char kFileVersionMarker[] = "QorFileVersion=";

// The updater's program name (no extension on Linux) and its version.
inline constexpr char kUpdaterProgramName[] = "UpdateQor";
QString UpdaterVersion();

// The updater shipped with the client: beside the program (a portable install
// is the only kind that updates itself).
QString ShippedUpdater(const QString &programDir);

} // namespace qor
