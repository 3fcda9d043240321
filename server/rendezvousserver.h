#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTextStream>
#include <QTimer>
#include <memory>

class QUdpSocket;

namespace qor {

namespace rendezvous {
class TFormMessage;
}

// The rendezvous server: keeps the logged-in users (key, record, the public
// address it saw them at), answers a login with every user's record to the
// newcomer and the newcomer's to everyone else, drops users whose heartbeat
// stops and tells the others, and logs hole reports. One line per event on
// the log stream. Lives on the main thread.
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
        int verbosity = 1; // 0 errors, 1 events, 2 also heartbeats and drops
        QTextStream *errors = nullptr; // where errors go instead of the log
        bool timestamps = true;        // off under the journal, which stamps every line itself
    };

    explicit TRendezvousServer(const Options &options, QTextStream *log = nullptr, QObject *parent = nullptr);
    ~TRendezvousServer() override;

    bool start();
    quint16 port() const;
    int userCount() const { return int(m_users.size()); }
    quint64 dropped() const { return m_dropped; }

private:
    struct User {
        QByteArray record;  // login fields Name to Status, form-encoded
        QByteArray relayed; // what others are sent about the user, made once per login
        QHostAddress address;
        quint16 port = 0;
        qint64 lastSeenMs = 0;
    };

    void readPending();
    void handle(const QByteArray &data, const QHostAddress &source, quint16 sourcePort);
    void onLogin(const rendezvous::TFormMessage &m, const QHostAddress &source, quint16 sourcePort);
    void onHeartbeat(const rendezvous::TFormMessage &m, const QHostAddress &source, quint16 sourcePort);
    void onLogout(const rendezvous::TFormMessage &m, const QHostAddress &source, quint16 sourcePort);
    void onHoleReport(const rendezvous::TFormMessage &m, const QHostAddress &source, quint16 sourcePort);
    void sweep();
    void remove(const QString &mac, const char *why);
    QString who(const QHostAddress &source, quint16 sourcePort) const;
    void send(const QByteArray &text, const QHostAddress &to, quint16 port);
    void logLine(int level, const QString &text);

    Options m_options;
    QTextStream *m_log;
    std::unique_ptr<QUdpSocket> m_socket;
    QHash<QString, User> m_users;
    QHash<quint64, QString> m_byAddress; // ip << 16 | port -> key
    QTimer m_sweep;
    quint64 m_dropped = 0;
};

} // namespace qor
