// SPDX-License-Identifier: GPL-3.0-or-later
#include "networkguard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <set>
#include <string>

namespace qor::test {

// Unless QOR_TEST_ALLOW_NETWORK is exactly "1", lists the interfaces with getifaddrs and collects
// the names of those that are up and not loopback. It exits with code 3 naming them, and returns
// when there are none.
void refuseRealNetwork()
{
    const char *allow = std::getenv("QOR_TEST_ALLOW_NETWORK");
    // Any other value, such as "true", leaves the guard on.
    if (allow && std::strcmp(allow, "1") == 0)
        return;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) {
        std::fprintf(stderr, "network guard: cannot list interfaces (%s); not running\n", std::strerror(errno));
        // Failing to list the interfaces also ends the run rather than going on unchecked.
        std::exit(3);
    }
    // A set keeps each name once, although getifaddrs reports an interface once per address, and
    // orders the names in the message.
    std::set<std::string> up;
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        if ((a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK))
            up.insert(a->ifa_name);
    }
    ::freeifaddrs(list);
    if (up.empty())
        return;
    std::string names;
    for (const std::string &n : up)
        names += (names.empty() ? "" : ", ") + n;
    std::fprintf(stderr,
                 "network guard: interfaces other than loopback are up here (%s); tests would broadcast on that "
                 "network. Run them through scripts/test.sh, which gives them a private network namespace, or set "
                 "QOR_TEST_ALLOW_NETWORK=1 if you mean it.\n",
                 names.c_str());
    std::exit(3);
}

} // namespace qor::test
