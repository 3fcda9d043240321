// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/receivepipeline.h"

#include "transport/core/msgheader.h"

namespace qor::transport {

// Gives exactly one outcome per datagram and fills out only for Message, so the caller must not
// read out after any other outcome.
ReceivePipeline::Outcome ReceivePipeline::process(quint32 sourceIp, quint16 sourcePort, QByteArrayView datagram,
                                                  qint64 nowMs, ReceivedMessage &out)
{
    // A rejected datagram returns before the reassembly table or duplicate window is touched, so
    // it leaves no state behind.
    const auto accepted = acceptDatagram(datagram);
    if (!accepted)
        return Outcome::Dropped;
    const TDatagramHeader &h = accepted->header;

    QByteArray assembled;
    QByteArrayView payload = accepted->payload;
    // A fragment count of 0 or 1 uses the payload as it stands. Two or more go through reassembly
    // keyed by source address, port and message id, so equal ids from different senders never mix.
    if (h.FragmentCount >= 2) {
        auto whole = m_reassembly.add({sourceIp, sourcePort, h.MessageId}, h.FragmentIndex, h.FragmentCount,
                                      accepted->payload, nowMs);
        if (!whole)
            return Outcome::Incomplete;
        // assembled owns the joined bytes, so the payload view stays valid through decoding and
        // parsing.
        assembled = std::move(*whole);
        payload = assembled;
    }

    const auto body = m_codec.decodeView(payload, h.Transform, h.Compressed);
    if (!body)
        return Outcome::Dropped;
    auto records = parseBody(*body);
    if (!records)
        return Outcome::Dropped;

    // A reassembled message is one item whichever of its fragments happened
    // to complete it, so a fully duplicated message is still caught.
    const DuplicateWindow::Item item{h.MessageId, h.FragmentCount >= 2 ? quint16(0) : h.FragmentIndex};
    // The check runs only after a successful parse, because its key needs the sender key from the
    // parsed header. A message that fails decoding is never recorded.
    if (m_duplicates.checkAndRecord(sourceIp, msgheader::senderKey(records->header), item))
        return Outcome::Duplicate;

    out.datagram = h;
    out.sourceIp = sourceIp;
    out.sourcePort = sourcePort;
    out.records = std::move(*records);
    return Outcome::Message;
}

} // namespace qor::transport
