// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/peersender.h"

#include "peers/core/peerrecords.h"
#include "transport/core/broadcasttargets.h"

namespace qor {

QString TIdentity::broadcastOf(const QString &ip)
{
    // This takes the first broadcast address the transport helper returns for this single address.
    // QList::value(0) gives an empty string when none comes back.
    return transport::BroadcastTargets::broadcastAddresses({ip}).value(0);
}

TPeerSender::TPeerSender(const TIdentity &identity, std::function<QString()> ownName)
    : m_id(identity), m_ownName(std::move(ownName))
{
}

void TPeerSender::send(quint16 type, const QString &targetIp, const QString &peerKey, const QString &text,
                       const QByteArray &groupCard, const QByteArray &userCard, const QByteArray &fontBlock,
                       const QString &extraKey)
{
    // Each call builds a fresh header stamped with the current time. It also asks m_ownName again,
    // so a renamed user goes out under the new name.
    const QByteArray header = encodeMsgHeader(buildMsgHeader(type, m_ownName(), m_id.macKey, extraKey));
    // With no send function nothing leaves, yet the id below still advances, so the id sequence
    // moves as if the message had been sent.
    if (m_send)
        m_send(targetIp, peerKey, text, groupCard, userCard, fontBlock, header, m_messageId.current());
    m_messageId.advance();
}

void TPeerSender::broadcast(quint16 type, const QString &text, const QByteArray &groupCard, const QByteArray &userCard,
                            const QByteArray &fontBlock, const QString &extraKey)
{
    // The peer key is empty, and the target is the identity's broadcast field.
    send(type, m_id.broadcast, QString(), text, groupCard, userCard, fontBlock, extraKey);
}

void TPeerSender::sendAs(quint16 type, const QString &targetIp, const QString &senderName, const QString &senderKey,
                         const QString &text, const QByteArray &userCard, const QByteArray &fontBlock)
{
    // The header carries the given user's name and key instead of the own ones, with no extra key
    // and no group card. It still consumes an id from the same counter.
    const QByteArray header = encodeMsgHeader(buildMsgHeader(type, senderName, senderKey));
    if (m_send)
        m_send(targetIp, QString(), text, QByteArray(), userCard, fontBlock, header, m_messageId.current());
    m_messageId.advance();
}

QByteArray TPeerSender::ackHeader() const
{
    // The header is built on each call, so its send time and name are current. It does not advance
    // the message id.
    return encodeMsgHeader(buildMsgHeader(mtAck, m_ownName(), m_id.macKey));
}

} // namespace qor
