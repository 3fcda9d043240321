// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/messagerouter.h"

#include "common/messagetypes.h"
#include "peers/core/peerrecords.h"
#include "transport/core/udpevents.h"

#include "peers/core/peerslog.h"

// Messages below warning level in this category are off by default, so the debug lines for dropped
// and refused messages need logging rules to appear.
Q_LOGGING_CATEGORY(lcPeers, "qor.peers", QtWarningMsg)

namespace qor {

TMessageRouter::TMessageRouter(const TIdentity &identity, SenderCheck knownSender)
    : m_id(identity), m_known(std::move(knownSender))
{
}

void TMessageRouter::registerHandler(quint16 type, SenderRule rule, Handler handler)
{
    m_routes.insert(type, Route{rule, std::move(handler)});
}

void TMessageRouter::Dispatch(const TUdpMessage &m)
{
    const std::optional<TMsgHeader> decoded = decodeMsgHeader(m.header);
    // A header shorter than the record fails to decode and takes the same path as a type with no
    // route. Both are counted in m_unhandled and logged with type -1 or the type's name.
    const auto route = decoded ? m_routes.constFind(decoded->type) : m_routes.constEnd();
    if (route == m_routes.constEnd()) {
        ++m_unhandled;
        qCDebug(lcPeers).nospace() << "dropped " << (decoded ? messageTypeName(decoded->type) : "undecodable")
                                   << " message (type " << (decoded ? int(decoded->type) : -1) << ") from "
                                   << m.sourceIp;
        return;
    }
    const TMsgHeader &h = *decoded;
    // NotSelf only compares the header's sender key with the own MAC key. Known asks the check
    // given at construction, and with no check set every Known message is refused and counted in
    // m_refused.
    const bool accepted =
        route->rule == SenderRule::NotSelf ? h.senderKey != m_id.macKey : m_known && m_known(h.senderKey, m.sourceIp);
    if (!accepted) {
        ++m_refused;
        qCDebug(lcPeers).nospace() << "refused " << messageTypeName(h.type) << " from " << m.sourceIp
                                   << ": sender not accepted";
        return;
    }
    // The handler may register or replace routes; it runs from a copy.
    const Handler handler = route->handler;
    handler(h, m);
}

} // namespace qor
