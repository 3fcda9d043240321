#include "rendezvousserver.h"

#include "common/clock.h"
#include "rendezvous/core/formcodec.h"
#include "rendezvous/core/rendezvoustexts.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace qor {

using namespace rendezvous;

namespace {
constexpr int kReadsPerTurn = 512;
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;

quint64 addressKey(const QHostAddress &a, quint16 port)
{
    return (quint64(a.toIPv4Address()) << 16) | port;
}

QString endpoint(const QHostAddress &a, quint16 port)
{
    return a.toString() + QLatin1Char(':') + QString::number(port);
}
} // namespace

TRendezvousServer::TRendezvousServer(const Options &options, QTextStream *log, QObject *parent)
    : QObject(parent), m_options(options), m_log(log)
{
    m_sweep.setInterval(options.sweepMs);
    connect(&m_sweep, &QTimer::timeout, this, &TRendezvousServer::sweep);
}

TRendezvousServer::~TRendezvousServer() = default;

bool TRendezvousServer::start()
{
    m_socket = std::make_unique<QUdpSocket>();
    if (!m_socket->bind(m_options.bindAddress, m_options.port)) {
        logLine(0, QStringLiteral("error cannot listen on %1: %2")
                       .arg(endpoint(m_options.bindAddress, m_options.port), m_socket->errorString()));
        m_socket.reset();
        return false;
    }
    // A login among many users sends many datagrams at once.
    m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSocketBufferBytes);
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kSocketBufferBytes);
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &TRendezvousServer::readPending);
    m_sweep.start();
    logLine(1, QStringLiteral("listening on %1").arg(endpoint(m_options.bindAddress, port())));
    return true;
}

quint16 TRendezvousServer::port() const
{
    return m_socket ? m_socket->localPort() : 0;
}

void TRendezvousServer::logLine(int level, const QString &text)
{
    if (!m_log || level > m_options.verbosity)
        return;
    QTextStream &to = level == 0 && m_options.errors ? *m_options.errors : *m_log;
    if (m_options.timestamps)
        to << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << ' ';
    to << text << Qt::endl;
}

QString TRendezvousServer::who(const QHostAddress &source, quint16 sourcePort) const
{
    return m_byAddress.value(addressKey(source, sourcePort), QStringLiteral("-"));
}

void TRendezvousServer::send(const QByteArray &text, const QHostAddress &to, quint16 port)
{
    m_socket->writeDatagram(text, to, port);
}

void TRendezvousServer::readPending()
{
    // Read before asking whether anything waits: Qt re-arms a socket's read notification only
    // on a read, so a readyRead answered without one leaves the socket deaf for good. What is
    // left after this turn raises readyRead again.
    for (int n = 0; m_socket && n < kReadsPerTurn; ++n) {
        const QNetworkDatagram d = m_socket->receiveDatagram(kMaxDatagramBytes + 1);
        if (!d.isValid()) {
            if (!m_socket->hasPendingDatagrams())
                return;
            continue; // a reported error, not a datagram
        }
        bool v4 = false;
        const quint32 ip = d.senderAddress().toIPv4Address(&v4);
        if (!v4 || d.data().size() > kMaxDatagramBytes) {
            ++m_dropped;
            continue;
        }
        handle(d.data(), QHostAddress(ip), quint16(d.senderPort()));
    }
}

void TRendezvousServer::handle(const QByteArray &data, const QHostAddress &source, quint16 sourcePort)
{
    const std::optional<TFormMessage> m = TFormMessage::parse(data);
    if (!m) {
        ++m_dropped;
        logLine(2, QStringLiteral("dropped undecodable datagram from %1").arg(endpoint(source, sourcePort)));
        return;
    }
    const QByteArray action = m->action();
    if (action == "heartbeat")
        onHeartbeat(*m, source, sourcePort);
    else if (action == "login")
        onLogin(*m, source, sourcePort);
    else if (action == "logout")
        onLogout(*m, source, sourcePort);
    else if (action == "hole")
        onHoleReport(*m, source, sourcePort);
    else
        ++m_dropped;
}

void TRendezvousServer::onLogin(const TFormMessage &m, const QHostAddress &source, quint16 sourcePort)
{
    const std::optional<TUserCard> card = CardFromRecord(m);
    if (!card) {
        ++m_dropped;
        return;
    }
    const QString mac = card->UserMac;
    auto it = m_users.find(mac);
    if (it == m_users.end() && m_users.size() >= m_options.maxUsers) {
        ++m_dropped;
        logLine(
            1,
            QStringLiteral("refused %1 from %2: %3 users").arg(mac, endpoint(source, sourcePort)).arg(m_users.size()));
        return;
    }
    if (it != m_users.end())
        m_byAddress.remove(addressKey(it->address, it->port));
    // Another key that logged in from this address is gone: the address is the newcomer's now.
    const QString previous = m_byAddress.value(addressKey(source, sourcePort));
    if (!previous.isEmpty() && previous != mac)
        remove(previous, "replaced");
    User &u = m_users[mac];
    u.record = LoginRecordText(m);
    u.address = source;
    u.port = sourcePort;
    u.lastSeenMs = clock().steadyMs();
    m_byAddress.insert(addressKey(source, sourcePort), mac);
    logLine(1, QStringLiteral("login %1 \"%2\" from %3 (%4 users)")
                   .arg(mac, card->UserName, endpoint(source, sourcePort))
                   .arg(m_users.size()));

    // The newcomer's own record first: it tells him his public address
    // before the others' records, which a full receive buffer may drop.
    u.relayed = RelayedLoginText(u.record, source.toString(), sourcePort);
    const QByteArray newcomer = u.relayed;
    send(newcomer, source, sourcePort);
    for (auto o = m_users.cbegin(); o != m_users.cend(); ++o) {
        if (o.key() == mac)
            continue;
        send(o->relayed, source, sourcePort);
        send(newcomer, o->address, o->port);
    }
}

void TRendezvousServer::onHeartbeat(const TFormMessage &m, const QHostAddress &source, quint16 sourcePort)
{
    const QString mac = m.text("mac");
    auto it = m_users.find(mac);
    // Only from where the user logged in: a heartbeat cannot keep someone else alive.
    if (it == m_users.end() || it->address != source || it->port != sourcePort) {
        logLine(2, QStringLiteral("heartbeat of unknown %1 from %2").arg(mac, endpoint(source, sourcePort)));
        send("action=relogin", source, sourcePort);
        return;
    }
    it->lastSeenMs = clock().steadyMs();
    logLine(2, QStringLiteral("heartbeat %1").arg(mac));
    send("action=alive", source, sourcePort);
}

void TRendezvousServer::onLogout(const TFormMessage &m, const QHostAddress &source, quint16 sourcePort)
{
    const QString mac = m.text("Mac");
    const auto it = m_users.constFind(mac);
    if (it == m_users.constEnd() || it->address != source || it->port != sourcePort) {
        ++m_dropped;
        return;
    }
    remove(mac, "logout");
}

void TRendezvousServer::onHoleReport(const TFormMessage &m, const QHostAddress &source, quint16 sourcePort)
{
    const QString reporter = who(source, sourcePort);
    if (reporter == QLatin1String("-")) {
        ++m_dropped;
        return;
    }
    logLine(1, QStringLiteral("hole %1 reached %2 from %3:%4")
                   .arg(m.text("Mac"), reporter, m.text("UserP2PIP"), m.text("UserP2PPort")));
}

void TRendezvousServer::remove(const QString &mac, const char *why)
{
    const auto it = m_users.find(mac);
    if (it == m_users.end())
        return;
    m_byAddress.remove(addressKey(it->address, it->port));
    m_users.erase(it);
    logLine(1, QStringLiteral("%1 %2 (%3 users)").arg(QLatin1String(why), mac).arg(m_users.size()));
    const QByteArray notice = LogoutText(mac);
    for (const User &o : std::as_const(m_users))
        send(notice, o.address, o.port);
}

void TRendezvousServer::sweep()
{
    const qint64 now = clock().steadyMs();
    QStringList silent;
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it)
        if (now - it->lastSeenMs > m_options.timeoutMs)
            silent << it.key();
    for (const QString &mac : std::as_const(silent))
        remove(mac, "timeout");
}

} // namespace qor
