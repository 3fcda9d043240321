#pragma once

#include "common/records.h"

#include <QObject>

namespace qor {

class TRoster;
class TPeerSender;
class TMessageRouter;
struct TMsgHeader;

// File offers and refused offers from colleagues, passed on to whoever shows
// them (chats and shakes belong to the chat service). Lives on the main thread.
class TInbox : public QObject {
    Q_OBJECT
public:
    TInbox(TRoster &roster, TPeerSender &sender, QObject *parent = nullptr);
    void registerHandlers(TMessageRouter &router);

signals:
    void fileOfferReceived(const TMsgHeader &header, const QString &text);
    void fileRefused(const TMsgHeader &header, const QString &text, const QString &sourceIp);

private:
    TRoster &m_roster;
    TPeerSender &m_sender;
};

} // namespace qor
