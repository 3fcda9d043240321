// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <span>

namespace qor {

class TQorClient;
class TFileSendClient;
class TConversationModel;
class THistoryExport;
struct TPreparedContent;

// The headless client's console: every event of the client as one JSON
// object per line on standard output, commands read line by line from
// standard input.
class PeerConsole : public QObject {
    Q_OBJECT
public:
    explicit PeerConsole(TQorClient &client, bool readStdin, QObject *parent = nullptr);

    // One console command. A handler serving several names is told which it was called by;
    // it returns false for malformed arguments.
    struct Command {
        const char *name;
        const char *usage;
        const char *what;
        bool (PeerConsole::*run)(const QString &cmd, const QString &arg);
    };
    static std::span<const Command> commands();
    static const Command *command(const QString &name);
    // Every command with its arguments and what it does, for --help.
    static QString commandHelp();

    // Runs one command line; false for an unknown or malformed command.
    bool execute(const QString &line);
    void emitEvent(const QString &event, const QVariantMap &fields);
    // Every offer arriving is received into dir (empty: offers wait for a command).
    void setAcceptInto(const QString &dir) { m_acceptInto = dir; }

signals:
    void quitRequested();

private:
    bool runRoster(const QString &cmd, const QString &arg);
    bool runStatus(const QString &cmd, const QString &arg);
    bool runSignature(const QString &cmd, const QString &arg);
    bool runProfile(const QString &cmd, const QString &arg);
    bool runRefresh(const QString &cmd, const QString &arg);
    bool runChat(const QString &cmd, const QString &arg);
    bool runShake(const QString &cmd, const QString &arg);
    bool runRead(const QString &cmd, const QString &arg);
    bool runHead(const QString &cmd, const QString &arg);
    bool runPublish(const QString &cmd, const QString &arg);
    bool runFetch(const QString &cmd, const QString &arg);
    bool runQuit(const QString &cmd, const QString &arg);

    void readInput();
    QVariantMap userFields(const QString &mac) const;
    // A MAC key or the display name of a colleague on the roster; empty when none.
    QString resolveUser(const QString &who) const;
    // TEXT with {face:K} and {pic:FILE} written as objects, made ready to send; false when malformed.
    bool prepareChat(const QString &text, TPreparedContent *prepared) const;
    // Sends TEXT with {face:K} and {pic:FILE} written as objects.
    bool sendChat(const QString &mac, const QString &text);
    // WHO[,WHO...]: every one a colleague on the roster, else empty.
    QStringList resolveUsers(const QString &list) const;
    // sendmany, offermany, shakemany.
    bool executeGroupSend(const QString &cmd, const QString &arg);
    // Prints the rows a conversation shows and the pictures arriving in it.
    // Prints the rows appended to a conversation and its arriving pictures,
    // each with keyField ("mac" or "group") = key.
    static QStringList pictureNames(const QString &content);
    void watch(const QString &key, TConversationModel *model, const QString &keyField = QStringLiteral("mac"));
    void watchOffers();
    bool executeOffers(const QString &cmd, const QString &arg);
    void acceptPending(const QString &mac);
    // Group commands and events (peergroups.cpp).
    void watchGroups();
    bool executeGroups(const QString &cmd, const QString &arg);
    QVariantMap groupFields(const QString &id, bool withMembers) const;
    // A live group's number, given it or its name; empty when none.
    QString resolveGroup(const QString &which) const;
    void printNetworkGroups(bool final);
    // Message-manager commands (peerhistory.cpp).
    bool executeHistory(const QString &cmd, const QString &arg);
    void printHistory();
    // Rendezvous events (peerrendezvous.cpp).
    void watchRendezvous();
    // Shared-catalogue commands and events (peershares.cpp).
    void watchShares();
    bool executeShares(const QString &cmd, const QString &arg);

    TQorClient &m_client;
    TFileSendClient *m_fetch = nullptr;
    QSocketNotifier *m_stdin = nullptr;
    QByteArray m_pending;
    QString m_acceptInto;
    THistoryExport *m_export = nullptr;
};

} // namespace qor
