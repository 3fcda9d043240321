// SPDX-License-Identifier: GPL-3.0-or-later
// The receive path fed with hostile datagrams: accept, reassemble, decode,
// parse, duplicate check. Input: one byte choosing the source, then
// datagrams, each a u16 little-endian length and that many bytes.
#include "transport/core/messagebody.h"
#include "transport/core/receivepipeline.h"

#include <cstdint>
#include <cstdlib>

using namespace qor::transport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Small limits so eviction paths run too.
    ReceivePipeline pipeline(ReassemblyTable::Limits{8, 64 * 1024});
    const quint32 ip = 0x0a4d0000u | data[0];
    size_t at = 1;
    qint64 now = 1'000'000;
    while (at < size) {
        size_t n = size - at;
        if (n >= 2) {
            n = qMin<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
            at += 2;
        }
        const QByteArrayView datagram(reinterpret_cast<const char *>(data + at), qsizetype(n));
        at += n;
        now += 7'000; // some entries expire between datagrams
        pipeline.reassembly().expire(now);
        ReceivedMessage m;
        if (pipeline.process(ip, quint16(21111 + (data[0] & 1)), datagram, now, m) ==
            ReceivePipeline::Outcome::Message) {
            // What was accepted can be written again and reads back the same.
            const auto body = buildBody(m.records);
            if (!body)
                abort();
            const auto again = parseBody(*body);
            if (!again || again->text != m.records.text || again->type() != m.records.type())
                abort();
        }
        if (pipeline.reassembly().bytes() > 64 * 1024 || pipeline.reassembly().size() > 8)
            abort();
    }
    return 0;
}
