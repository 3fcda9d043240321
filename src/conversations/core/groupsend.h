// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "conversations/core/fileoffers.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace qor {

class TChatService;
struct TPreparedContent;

// One message, one set of offers or a shake sent to several colleagues at
// once. Not a conversation: each recipient gets an ordinary one-to-one
// message through the chat and offer services, which note it in that
// recipient's history. Recipients are MAC keys, served in the order given;
// one that is unknown or offline is passed over. Lives on the main thread.
class TGroupSend : public QObject {
    Q_OBJECT
public:
    static constexpr int kShakeLockMs = 2000;

    TGroupSend(TChatService &chat, TFileOffers &offers, QObject *parent = nullptr);

    // One mtFileOffer with every item to each recipient; false when items is empty.
    bool SendOffers(const QStringList &macs, const QList<TFileOffers::Item> &items);
    // The content as mtChat to each recipient, any length; false when it is empty.
    bool SendChat(const QStringList &macs, const TPreparedContent &content, const TFontBlock &font);
    // Plain text with typed emoticon tokens as they are (qor-peer, tests).
    bool SendText(const QStringList &macs, const QString &text, const TFontBlock &font);

    enum class ShakeResult { Sent, Locked };
    // mtShake to each recipient; the next group shake is refused until the lock timer ends.
    ShakeResult SendShake(const QStringList &macs);
    bool shakeLocked() const { return m_shakeLock.isActive(); }
    // Tests shorten the lock.
    void setShakeLockMs(int ms) { m_shakeLock.setInterval(ms); }

    // How many recipients the last call reached (online and known).
    int lastDelivered() const { return m_delivered; }

private:
    TChatService &m_chat;
    TFileOffers &m_offers;
    QTimer m_shakeLock;
    int m_delivered = 0;
};

} // namespace qor
