// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders of what colleagues and the rendezvous server send, fed with hostile bytes.
// Input: one byte choosing the decoder, then the bytes it decodes.
#include "conversations/core/fileoffers.h"
#include "files/core/transferhead.h"
#include "rendezvous/core/formcodec.h"
#include "rendezvous/core/rendezvoustexts.h"

#include <cstdint>
#include <cstdlib>

using namespace qor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: {
        // A rendezvous datagram: a card taken from it has a key that may be used.
        const auto m = rendezvous::TFormMessage::parse(bytes);
        if (m) {
            const auto card = rendezvous::CardFromRecord(*m);
            if (card && !rendezvous::IsUsableKey(card->UserMac))
                abort();
        }
        break;
    }
    case 1: {
        // An offer text: the name a file is received under never leaves the folder chosen.
        for (const TFileOffers::Item &item : TFileOffers::ParseOfferText(QString::fromUtf8(bytes))) {
            const QString name = TFileOffers::PlainName(item.caption);
            if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..") ||
                name == QLatin1String("."))
                abort();
        }
        break;
    }
    default: {
        // A transfer head: what is decoded is written again the same.
        const auto head = decodeTransferHead(bytes);
        if (head) {
            const auto again = decodeTransferHead(encodeTransferHead(*head));
            if (!again || !(*again == *head))
                abort();
        }
        break;
    }
    }
    return 0;
}
