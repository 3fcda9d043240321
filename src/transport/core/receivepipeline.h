// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transport/core/datagramheader.h"
#include "transport/core/duplicatewindow.h"
#include "transport/core/messagebody.h"
#include "transport/core/payloadcodec.h"
#include "transport/core/reassembly.h"

namespace qor::transport {

// One message that came through the whole receive path.
struct ReceivedMessage {
    TDatagramHeader datagram; // header of the datagram that completed it
    quint32 sourceIp = 0;
    quint16 sourcePort = 0;
    TMessageRecords records;
};

// The socket-free receive path: accept, reassemble, decode, parse, then the
// duplicate check. Owns the reassembly table and the duplicate window; one
// instance per receiving thread.
class ReceivePipeline {
public:
    enum class Outcome { Dropped, Incomplete, Duplicate, Message };

    ReceivePipeline() = default;
    explicit ReceivePipeline(ReassemblyTable::Limits limits) : m_reassembly(limits) {}

    Outcome process(quint32 sourceIp, quint16 sourcePort, QByteArrayView datagram, qint64 nowMs, ReceivedMessage &out);

    ReassemblyTable &reassembly() { return m_reassembly; }
    const DuplicateWindow &duplicates() const { return m_duplicates; }

private:
    PayloadCodec m_codec;
    ReassemblyTable m_reassembly;
    DuplicateWindow m_duplicates;
};

} // namespace qor::transport
