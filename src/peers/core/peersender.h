// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "peers/core/identity.h"
#include "peers/core/messageid.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace qor {

// The sending convention: every message gets a header with the own name and
// key, and the message id advances after each send. Lives on the main thread.
class TPeerSender {
public:
    // What leaves through the delivery engine.
    using SendFunction = std::function<void(const QString &targetIp, const QString &peerKey, const QString &text,
                                            const QByteArray &groupCard, const QByteArray &userCard,
                                            const QByteArray &fontBlock, const QByteArray &header, qint32 messageId)>;

    TPeerSender(const TIdentity &identity, std::function<QString()> ownName);

    // Where messages go (the engine, or a recorder in tests); nothing is sent without one.
    void setSendFunction(SendFunction f) { m_send = std::move(f); }
    bool hasSendFunction() const { return bool(m_send); }

    void send(quint16 type, const QString &targetIp, const QString &peerKey, const QString &text,
              const QByteArray &groupCard = QByteArray(), const QByteArray &userCard = QByteArray(),
              const QByteArray &fontBlock = QByteArray(), const QString &extraKey = QString());
    // To the broadcast address.
    void broadcast(quint16 type, const QString &text, const QByteArray &groupCard = QByteArray(),
                   const QByteArray &userCard = QByteArray(), const QByteArray &fontBlock = QByteArray(),
                   const QString &extraKey = QString());
    // A message under another user's name and key (a colleague reached
    // through the rendezvous server is announced on the LAN as his own).
    void sendAs(quint16 type, const QString &targetIp, const QString &senderName, const QString &senderKey,
                const QString &text, const QByteArray &userCard, const QByteArray &fontBlock);
    // The header of the engine's acknowledgements.
    QByteArray ackHeader() const;

private:
    const TIdentity &m_id;
    std::function<QString()> m_ownName;
    MessageIdCounter m_messageId;
    SendFunction m_send;
};

} // namespace qor
