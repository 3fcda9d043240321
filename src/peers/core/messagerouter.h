// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "peers/core/identity.h"

#include <QHash>
#include <functional>

namespace qor {

struct TMsgHeader;
struct TUdpMessage;

// Who may send a message of a type.
enum class SenderRule {
    Known,   // a user on the roster (an offline one is brought online), or oneself
    NotSelf, // anyone but oneself
};

// Dispatches every accepted message by its type to the one handler a service
// registered for it, after the type's sender check. A type nobody handles is
// counted and dropped here. Lives on the main thread.
class TMessageRouter {
public:
    using Handler = std::function<void(const TMsgHeader &header, const TUdpMessage &message)>;
    // Known-sender check: true when the sender is accepted.
    using SenderCheck = std::function<bool(const QString &senderKey, const QString &sourceIp)>;

    TMessageRouter(const TIdentity &identity, SenderCheck knownSender);

    // One handler per type; a second registration replaces the first.
    void registerHandler(quint16 type, SenderRule rule, Handler handler);
    void Dispatch(const TUdpMessage &message);

    // Messages dropped because no service handles their type, or their header did not decode.
    quint64 unhandled() const { return m_unhandled; }
    // Messages refused by a sender rule.
    quint64 refused() const { return m_refused; }

private:
    struct Route {
        SenderRule rule;
        Handler handler;
    };
    const TIdentity &m_id;
    SenderCheck m_known;
    QHash<quint16, Route> m_routes;
    quint64 m_unhandled = 0;
    quint64 m_refused = 0;
};

} // namespace qor
