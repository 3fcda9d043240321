// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qor {

// --version and --help (-v, -h) as the only argument of a program whose start
// opens windows, the network or the data root: answered from the raw command
// line before any of that, on standard output. Returns the exit code, or -1
// when neither was asked.
int answerVersionOrHelp(int argc, char **argv, const char *versionLine, const char *help);

} // namespace qor
