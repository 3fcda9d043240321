#pragma once

#include "common/records.h"

#include <QObject>

namespace qor {

class TRoster;
class TPeerSender;
class TMessageRouter;
struct TMsgHeader;

// Conversation messages: chats to colleagues, and what colleagues send (chat,
// file offers, shakes, refused offers) passed on to whoever shows it. Lives
// on the main thread.
class TInbox : public QObject {
    Q_OBJECT
public:
    TInbox(TRoster &roster, TPeerSender &sender, QObject *parent = nullptr);
    void registerHandlers(TMessageRouter &router);
    // A chat to a colleague on the roster; false when the key is unknown or the text empty.
    bool SendChat(const QString &mac, const QString &text, const TFontBlock &font = TFontBlock::defaultBlock());

signals:
    void chatReceived(const TMsgHeader &header, const TFontBlock &font, const QString &sourceIp, const QString &text);
    void fileOfferReceived(const TMsgHeader &header, const QString &text);
    void shakeReceived(const TMsgHeader &header);
    void fileRefused(const TMsgHeader &header, const QString &text, const QString &sourceIp);

private:
    TRoster &m_roster;
    TPeerSender &m_sender;
};

} // namespace qor
