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

bool TInbox::SendChat(const QString &mac, const QString &text, const TFontBlock &font)
{
    const TUserObject *u = m_roster.user(mac);
    if (!u || text.isEmpty())
        return false;
    m_sender.send(mtChat, u->card.UserIP, mac, text, QByteArray(), QByteArray(), encodeFontBlock(font));
    return true;
}

void TInbox::registerHandlers(TMessageRouter &router)
{
    router.registerHandler(mtChat, SenderRule::Known, [this](const TMsgHeader &h, const TUdpMessage &m) {
        const TFontBlock font = decodeFontBlock(m.fontBlock).value_or(TFontBlock::defaultBlock());
        emit chatReceived(h, font, m.sourceIp, m.text);
        m_roster.AddRecentContact(h.senderKey, h.senderName, false, false);
    });
    router.registerHandler(mtFileOffer, SenderRule::Known,
                           [this](const TMsgHeader &h, const TUdpMessage &m) { emit fileOfferReceived(h, m.text); });
    router.registerHandler(mtShake, SenderRule::Known,
                           [this](const TMsgHeader &h, const TUdpMessage &) { emit shakeReceived(h); });
    router.registerHandler(mtFileRefuse, SenderRule::Known, [this](const TMsgHeader &h, const TUdpMessage &m) {
        emit fileRefused(h, m.text, m.sourceIp);
    });
}

} // namespace qor
