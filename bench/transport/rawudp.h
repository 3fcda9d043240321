// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

// Plain POSIX sockets: the baseline the engine is measured against.
namespace rawudp {

int openBound(const char *ip, uint16_t port); // -1 on failure
void sendTo(int fd, const QByteArray &d, const char *ip, uint16_t port);
uint16_t freePort();

// Datagrams a second a plain receiver takes from a plain sender.
double datagramRate(int count, int size);
// Median round trip of one datagram between two plain sockets, ms.
double roundTripMedianMs(int rounds, int size);
// Median time until a burst of `count` datagrams has fully arrived, ms.
double burstMedianMs(int rounds, int count, int size);

} // namespace rawudp
