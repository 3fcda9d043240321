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
// Fan-out datagrams sent per turn of the event loop; heartbeats read in between.
constexpr int kSendsPerTurn = 1024;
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
    : QObject(parent), m_options(options), m_log(log), m_cookies(options.cookieSlotMs), m_limits(options.sourceRates)
{
    m_sweep.setInterval(options.sweepMs);
    connect(&m_sweep, &QTimer::timeout, this, &TRendezvousServer::sweep);
    m_pump.setSingleShot(true);
    m_pump.setInterval(0);
    connect(&m_pump, &QTimer::timeout, this, &TRendezvousServer::pump);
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

QString TRendezvousServer::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == '\\' || (u >= 0x80 && u <= 0x9f))
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void TRendezvousServer::logLine(int level, const QString &text)
{
    if (!m_log || level > m_options.verbosity)
        return;
    // Lines carry names, keys and addresses peers sent: escaped, one event stays one line.
    QTextStream &to = level == 0 && m_options.errors ? *m_options.errors : *m_log;
    if (m_options.timestamps)
        to << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << ' ';
    to << escaped(text) << Qt::endl;
}

int TRendezvousServer::slotAt(const QHostAddress &source, quint16 sourcePort) const
{
    return m_byAddress.value(addressKey(source, sourcePort), -1);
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
        if (!v4 || d.data().size() > kMaxDatagramBytes || !m_limits.admit(ip, d.data().size(), clock().steadyMs())) {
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
        onLogin(*m, data.size(), source, sourcePort);
    else if (action == "logout")
        onLogout(*m, source, sourcePort);
    else if (action == "hole")
        onHoleReport(*m, source, sourcePort);
    else
        ++m_dropped;
}

void TRendezvousServer::refuse(const QString &mac, const QHostAddress &source, quint16 sourcePort, const QString &why)
{
    ++m_dropped;
    logLine(1, QStringLiteral("refused %1 from %2: %3").arg(mac, endpoint(source, sourcePort), why));
}

void TRendezvousServer::onLogin(const TFormMessage &m, qsizetype size, const QHostAddress &source, quint16 sourcePort)
{
    const quint32 ip = source.toIPv4Address();
    const qint64 now = clock().steadyMs();
    if (!m_cookies.valid(m.bytes("cookie"), ip, sourcePort, now)) {
        // The source may be forged: it gets a cookie, never more than it sent.
        const QByteArray answer = CookieText(m_cookies.make(ip, sourcePort, now));
        if (answer.size() <= size)
            send(answer, source, sourcePort);
        else
            ++m_dropped;
        return;
    }
    const std::optional<TUserCard> card = CardFromRecord(m);
    if (!card) {
        ++m_dropped;
        return;
    }
    const QString mac = card->UserMac;
    int slot = slotOf(mac);
    const int here = slotAt(source, sourcePort);
    // A key belongs to the address it logged in from until logout or time-out.
    if (slot >= 0 && here != slot) {
        const User &u = m_slots[size_t(slot)];
        refuse(mac, source, sourcePort, QStringLiteral("logged in from %1").arg(endpoint(u.address, u.port)));
        return;
    }
    if (here >= 0 && here != slot) {
        refuse(mac, source, sourcePort, QStringLiteral("address held by %1").arg(m_slots[size_t(here)].mac));
        return;
    }
    if (slot < 0 && userCount() >= m_options.maxUsers) {
        refuse(mac, source, sourcePort, QStringLiteral("%1 users").arg(userCount()));
        return;
    }
    // Kept at the card's field sizes, whatever the login's length.
    QByteArray relayed = RelayedLoginText(OwnRecordText(*card), source.toString(), sourcePort);
    const qint64 growth = relayed.size() - (slot >= 0 ? m_slots[size_t(slot)].relayed.size() : 0);
    if (m_recordBytes + growth > m_options.maxRecordBytes) {
        refuse(mac, source, sourcePort, QStringLiteral("records hold %1 bytes").arg(m_recordBytes));
        return;
    }
    if (slot < 0) {
        if (!m_freeSlots.empty()) {
            slot = m_freeSlots.back();
            m_freeSlots.pop_back();
        } else {
            slot = int(m_slots.size());
            m_slots.emplace_back();
        }
        m_slotOf.insert(mac, slot);
        m_byAddress.insert(addressKey(source, sourcePort), slot);
    }
    User &u = m_slots[size_t(slot)];
    u.mac = mac;
    u.relayed = std::move(relayed);
    u.address = source;
    u.port = sourcePort;
    u.lastSeenMs = now;
    // A new generation: fan-outs still queued for an earlier login of the key are void.
    u.generation = m_nextGeneration++;
    m_recordBytes += growth;
    logLine(1, QStringLiteral("login %1 \"%2\" from %3 (%4 users)")
                   .arg(mac, card->UserName, endpoint(source, sourcePort))
                   .arg(userCount()));

    // The newcomer's own record first: it tells him his public address
    // before the others' records, which a full receive buffer may drop.
    send(u.relayed, source, sourcePort);
    queue(Job{Job::Welcome, slot, u.generation, 0, {}});
    queue(Job{Job::Announce, slot, u.generation, 0, {}});
}

void TRendezvousServer::onHeartbeat(const TFormMessage &m, const QHostAddress &source, quint16 sourcePort)
{
    const QString mac = m.text("mac");
    const int slot = slotOf(mac);
    // Only from where the user logged in: a heartbeat cannot keep someone else alive.
    if (slot < 0 || slot != slotAt(source, sourcePort)) {
        logLine(2, QStringLiteral("heartbeat of unknown %1 from %2").arg(mac, endpoint(source, sourcePort)));
        send("action=relogin", source, sourcePort);
        return;
    }
    m_slots[size_t(slot)].lastSeenMs = clock().steadyMs();
    logLine(2, QStringLiteral("heartbeat %1").arg(mac));
    send("action=alive", source, sourcePort);
}

void TRendezvousServer::onLogout(const TFormMessage &m, const QHostAddress &source, quint16 sourcePort)
{
    const int slot = slotOf(m.text("Mac"));
    if (slot < 0 || slot != slotAt(source, sourcePort)) {
        ++m_dropped;
        return;
    }
    remove(slot, "logout");
}

void TRendezvousServer::onHoleReport(const TFormMessage &m, const QHostAddress &source, quint16 sourcePort)
{
    const int reporter = slotAt(source, sourcePort);
    if (reporter < 0) {
        ++m_dropped;
        return;
    }
    logLine(1, QStringLiteral("hole %1 reached %2 from %3:%4")
                   .arg(m.text("Mac"), m_slots[size_t(reporter)].mac, m.text("UserP2PIP"), m.text("UserP2PPort")));
}

void TRendezvousServer::remove(int slot, const char *why)
{
    User &u = m_slots[size_t(slot)];
    const QString mac = u.mac;
    m_byAddress.remove(addressKey(u.address, u.port));
    m_slotOf.remove(mac);
    m_recordBytes -= u.relayed.size();
    u = User{};
    m_freeSlots.push_back(slot);
    logLine(1, QStringLiteral("%1 %2 (%3 users)").arg(QLatin1String(why), mac).arg(userCount()));
    queue(Job{Job::Notice, -1, m_nextGeneration, 0, LogoutText(mac)});
}

void TRendezvousServer::queue(Job job)
{
    m_jobs.push_back(std::move(job));
    if (!m_pump.isActive())
        m_pump.start();
}

void TRendezvousServer::pump()
{
    // In order, so a logout reaches everyone before the same key's next login does; a
    // bounded number per turn, so the heartbeats read in between never wait long.
    int budget = kSendsPerTurn;
    while (budget > 0 && !m_jobs.empty()) {
        Job &job = m_jobs.front();
        const User *self = job.slot >= 0 ? &m_slots[size_t(job.slot)] : nullptr;
        if (self && self->generation != job.generation) {
            m_jobs.pop_front(); // logged out or in again since
            continue;
        }
        for (; budget > 0 && job.cursor < m_slots.size(); ++job.cursor) {
            // Only users who were in before the job's login or logout: later ones learn of it
            // from their own welcome, and each pair hears of each other once.
            const User &o = m_slots[job.cursor];
            if (o.generation == 0 || o.generation >= job.generation)
                continue;
            if (job.kind == Job::Announce)
                send(self->relayed, o.address, o.port);
            else if (job.kind == Job::Welcome)
                send(o.relayed, self->address, self->port);
            else
                send(job.notice, o.address, o.port);
            --budget;
        }
        if (job.cursor >= m_slots.size())
            m_jobs.pop_front();
    }
    if (!m_jobs.empty())
        m_pump.start();
}

void TRendezvousServer::sweep()
{
    const qint64 now = clock().steadyMs();
    for (size_t slot = 0; slot < m_slots.size(); ++slot)
        if (m_slots[slot].generation != 0 && now - m_slots[slot].lastSeenMs > m_options.timeoutMs)
            remove(int(slot), "timeout");
    m_limits.forgetIdle(now);
}

} // namespace qor
