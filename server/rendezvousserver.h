// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "datagramsocket.h"
#include "logincookies.h"
#include "sourcelimits.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTextStream>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

namespace qor {

namespace rendezvous {
class TFormMessage;
}

// The rendezvous server: keeps the logged-in users (key, record, the public
// address it saw them at), answers a login with every user's record to the
// newcomer and the newcomer's to everyone else, drops users whose heartbeat
// stops and tells the others, and logs hole reports. One line per event on
// the log stream. Lives on the main thread.
//
// Nothing big goes to an address that has not shown it receives there: a
// login without a valid cookie is answered with a cookie only, never longer
// than the login. A key stays bound to the address it logged in from until
// its session ends. Records are kept at their card sizes under a total
// budget, each source address is rate-limited, and the fan-out of logins and
// logouts is paced so heartbeats are answered first.
class TRendezvousServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress bindAddress = QHostAddress::AnyIPv4;
        quint16 port = 20988;
        // Three heartbeats (5 s apart) missed, with 2 s of grace.
        int timeoutMs = 17000;
        int sweepMs = 1000;
        int maxUsers = 20000;
        // What all held records (as relayed) may take together.
        qint64 maxRecordBytes = 32 * 1024 * 1024;
        // Per source IPv4 address; a NAT with a thousand users beats 200 times a second.
        TSourceLimits::Rates sourceRates;
        int cookieSlotMs = 30000;
        int verbosity = 1;             // 0 errors, 1 events, 2 also heartbeats and drops
        QTextStream *errors = nullptr; // where errors go instead of the log
        bool timestamps = true;        // off under the journal, which stamps every line itself
    };

    explicit TRendezvousServer(const Options &options, QTextStream *log = nullptr, QObject *parent = nullptr);
    ~TRendezvousServer() override;

    bool start();
    quint16 port() const;
    int userCount() const { return int(m_slotOf.size()); }
    quint64 dropped() const { return m_dropped; }
    qint64 recordBytes() const { return m_recordBytes; }
    // Datagrams still to send for logins and logouts.
    bool fanOutPending() const { return !m_jobs.empty(); }

    // Peer text for the log: control characters, line separators and "\" written as \xNN,
    // so nothing a peer sends can start a line of its own.
    static QString escaped(const QString &text);

private:
    struct User {
        QString mac;
        QByteArray relayed; // what others are sent about the user: login fields at card sizes + public address
        quint32 ip = 0;     // IPv4, as the fan-out sends to it
        quint16 port = 0;
        qint64 lastSeenMs = 0;
        quint64 generation = 0; // 0: the slot is free
    };
    // A paced fan-out: the user's record to everyone (announce), everyone's
    // record to the user (welcome), or a notice to everyone (slot -1); all
    // go to users whose generation is below the job's.
    struct Job {
        enum Kind { Announce, Welcome, Notice } kind;
        int slot = -1;
        quint64 generation = 0;
        size_t cursor = 0;
        QByteArray notice;
    };

    void readPending();
    void handle(QByteArrayView data, const QHostAddress &source, quint16 sourcePort);
    void onLogin(const rendezvous::TFormMessage &m, qsizetype size, const QHostAddress &source, quint16 sourcePort);
    void onHeartbeat(const rendezvous::TFormMessage &m, const QHostAddress &source, quint16 sourcePort);
    void onLogout(const rendezvous::TFormMessage &m, const QHostAddress &source, quint16 sourcePort);
    void onHoleReport(const rendezvous::TFormMessage &m, const QHostAddress &source, quint16 sourcePort);
    void refuse(const QString &mac, const QHostAddress &source, quint16 sourcePort, const QString &why);
    void sweep();
    void remove(int slot, const char *why);
    // The slot of the user logged in from this address and port, or -1.
    int slotAt(const QHostAddress &source, quint16 sourcePort) const;
    int slotOf(const QString &mac) const { return m_slotOf.value(mac, -1); }
    void queue(Job job);
    void pump();
    void send(const QByteArray &text, quint32 ip, quint16 port);
    void logLine(int level, const QString &text);

    Options m_options;
    QTextStream *m_log;
    std::unique_ptr<TDatagramSocket> m_socket;
    std::vector<User> m_slots;
    std::vector<int> m_freeSlots;
    QHash<QString, int> m_slotOf;    // key -> slot
    QHash<quint64, int> m_byAddress; // ip << 16 | port -> slot
    quint64 m_nextGeneration = 1;
    qint64 m_recordBytes = 0;
    std::deque<Job> m_jobs;
    QTimer m_pump;
    TLoginCookies m_cookies;
    TSourceLimits m_limits;
    QTimer m_sweep;
    quint64 m_dropped = 0;
};

} // namespace qor
