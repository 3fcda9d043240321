// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qor {

// Opens the client's ports (21111/udp, 21112/tcp) in firewalld's default zone
// when firewalld runs on the system bus. Best effort: asynchronous, every
// error (no bus, no firewalld, not allowed) ignored.
void registerWithFirewall();

} // namespace qor
