// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transport/core/datagramheader.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace qor::transport {

// A target is a broadcast address when its text ends in "255".
bool isBroadcastTarget(QStringView address);

// Cuts an encoded payload into datagrams. `base` gives Kind, Transform,
// Compressed and MessageId; the fragment fields are filled in here. A
// broadcast goes out as one datagram (index 1, count 1) whatever its length;
// anything else in 1200-byte fragments. An empty payload, or a broadcast
// too large for one UDP datagram, gives no datagram.
QList<QByteArray> splitPayload(QByteArrayView payload, const TDatagramHeader &base, bool broadcast);

} // namespace qor::transport
