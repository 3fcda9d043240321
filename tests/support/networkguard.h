// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qor::test {

// Ends the process with a message and exit code 3 when an interface other
// than loopback is up in this process's network namespace: tests broadcast,
// and on a real network every colleague would hear them. Run tests through
// scripts/test.sh (a private namespace); QOR_TEST_ALLOW_NETWORK=1 lifts the
// guard for someone who means it.
void refuseRealNetwork();

} // namespace qor::test
