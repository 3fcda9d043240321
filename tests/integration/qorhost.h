// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "netnamespaces.h"

#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qor {
class TfrmAO;
class TQorClient;
} // namespace qor

namespace qor::test {

// Namespaced hosts for a test, which reports skipped where they cannot be made.
#define QOR_NAMESPACED_HOSTS(hosts, count)                                                                             \
    if (::geteuid() != 0)                                                                                              \
        GTEST_SKIP() << "network namespaces need root";                                                                \
    NetNamespaces hosts(count);                                                                                        \
    if (!hosts.unavailable().isEmpty())                                                                                \
    GTEST_SKIP() << hosts.unavailable().toStdString()

// Qor as a user starts it (the real client's options: every address, the real
// ports; a data root of its own) with its main window shown, on the host;
// body runs there and the window is destroyed after it. False when the host
// could not be entered.
bool runQorOn(const NetNamespaces &hosts, int host, const std::function<void(TfrmAO &window)> &body);

} // namespace qor::test
