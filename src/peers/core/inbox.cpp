/*
 * Turns routed file-offer and file-refuse messages into Qt signals for whatever shows them. Until
 * registerHandlers has run, the router drops both types as unhandled.
 */
#include "peers/core/inbox.h"

#include "peers/core/messagerouter.h"
#include "peers/core/peerrecords.h"
#include "peers/core/peersender.h"
#include "peers/core/roster.h"
#include "transport/core/udpevents.h"

namespace qor {

TInbox::TInbox(TRoster &roster, TPeerSender &sender, QObject *parent)
    : QObject(parent), m_roster(roster), m_sender(sender)
{
}

void TInbox::registerHandlers(TMessageRouter &router)
{
    router.registerHandler(mtFileOffer, SenderRule::Known,
                           [this](const TMsgHeader &h, const TUdpMessage &m) { emit fileOfferReceived(h, m.text); });
    // A refusal also passes on the packet's source address, which an offer does not.
    router.registerHandler(mtFileRefuse, SenderRule::Known, [this](const TMsgHeader &h, const TUdpMessage &m) {
        emit fileRefused(h, m.text, m.sourceIp);
    });
}

} // namespace qor
