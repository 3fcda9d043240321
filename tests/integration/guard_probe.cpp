// SPDX-License-Identifier: GPL-3.0-or-later
// Not a test of its own: a binary with the shared test main, started by the
// network-guard test in hosts with and without a network.
#include <gtest/gtest.h>

TEST(GuardProbe, Ran)
{
    SUCCEED();
}
