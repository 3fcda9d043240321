// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/programinfo.h"

#include <cstdio>
#include <cstring>

namespace qor {

int answerVersionOrHelp(int argc, char **argv, const char *versionLine, const char *help)
{
    // Only as the one argument: the updater's own arguments are positional and may be anything.
    if (argc != 2)
        return -1;
    const char *arg = argv[1];
    if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0)
        return std::printf("%s\n", versionLine) < 0 ? 1 : 0;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
        return std::printf("%s\n", help) < 0 ? 1 : 0;
    return -1;
}

} // namespace qor
