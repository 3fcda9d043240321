// SPDX-License-Identifier: GPL-3.0-or-later
#include "rendezvousserver.h"

#include "common/clock.h"
#include "rendezvous/core/formcodec.h"
#include "rendezvous/core/rendezvoustexts.h"

#include <QDateTime>

namespace qor {

using namespace rendezvous;

namespace {
constexpr int kReadsPerTurn = 512;
// After the socket is drained, how long what arrives next may wait to be read with others:
// nothing a client waits for is that urgent, and thousands of heartbeats a second cost
// a few wake-ups instead of one each.
constexpr int kGatherMs = 5;
// Fan-out datagrams sent per turn of the event loop; heartbeats read in between.
constexpr int kSendsPerTurn = 1024;
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;

quint64 addressKey(quint32 ip, quint16 port)
{
    return (quint64(ip) << 16) | port;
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
    m_socket = std::make_unique<TDatagramSocket>();
    QString error;
    // A login among many users sends many datagrams at once: big buffers.
    if (!m_socket->bind(m_options.bindAddress.toIPv4Address(), m_options.port, kSocketBufferBytes, &error)) {
        logLine(0, QStringLiteral("error cannot listen on %1: %2")
                       .arg(endpoint(m_options.bindAddress, m_options.port), error));
        m_socket.reset();
        return false;
    }
    connect(m_socket.get(), &TDatagramSocket::readyRead, this, &TRendezvousServer::readPending);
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
    return m_byAddress.value(addressKey(source.toIPv4Address(), sourcePort), -1);
}

void TRendezvousServer::send(const QByteArray &text, quint32 ip, quint16 port)
{
    m_socket->send(text, ip, port);
}

void TRendezvousServer::readPending()
{
    // A bounded number per turn, so the fan-out gets its turn too; what is left
    // raises readyRead again. The answers go out together once the batch is read.
    const qint64 now = clock().steadyMs();
    const int read = m_socket->receive(
        kReadsPerTurn, kMaxDatagramBytes,
        [&](QByteArrayView data, quint32 ip, quint16 port) {
            if (!m_limits.admit(ip, data.size(), now))
                ++m_dropped;
            else
                handle(data, QHostAddress(ip), port);
        },
        m_dropped);
    m_dropped += quint64(m_socket->flush());
    if (read < kReadsPerTurn)
        m_socket->rest(kGatherMs);
}

void TRendezvousServer::handle(QByteArrayView data, const QHostAddress &source, quint16 sourcePort)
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
            send(answer, ip, sourcePort);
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
        refuse(mac, source, sourcePort, QStringLiteral("logged in from %1").arg(endpoint(QHostAddress(u.ip), u.port)));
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
        m_byAddress.insert(addressKey(ip, sourcePort), slot);
    }
    User &u = m_slots[size_t(slot)];
    u.mac = mac;
    u.relayed = std::move(relayed);
    u.ip = ip;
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
    // Then the others learn of him, before his own list of thousands.
    send(u.relayed, ip, sourcePort);
    queue(Job{Job::Announce, slot, u.generation, 0, {}});
    queue(Job{Job::Welcome, slot, u.generation, 0, {}});
}

void TRendezvousServer::onHeartbeat(const TFormMessage &m, const QHostAddress &source, quint16 sourcePort)
{
    const QString mac = m.text("mac");
    const int slot = slotOf(mac);
    // Only from where the user logged in: a heartbeat cannot keep someone else alive.
    static const QByteArray relogin = QByteArrayLiteral("action=relogin");
    static const QByteArray alive = QByteArrayLiteral("action=alive");
    const bool chatty = m_options.verbosity >= 2; // thousands a second: no text built for nothing
    if (slot < 0 || slot != slotAt(source, sourcePort)) {
        if (chatty)
            logLine(2, QStringLiteral("heartbeat of unknown %1 from %2").arg(mac, endpoint(source, sourcePort)));
        send(relogin, source.toIPv4Address(), sourcePort);
        return;
    }
    m_slots[size_t(slot)].lastSeenMs = clock().steadyMs();
    if (chatty)
        logLine(2, QStringLiteral("heartbeat %1").arg(mac));
    send(alive, source.toIPv4Address(), sourcePort);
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
    m_byAddress.remove(addressKey(u.ip, u.port));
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
                send(self->relayed, o.ip, o.port);
            else if (job.kind == Job::Welcome)
                send(o.relayed, self->ip, self->port);
            else
                send(job.notice, o.ip, o.port);
            --budget;
        }
        if (job.cursor >= m_slots.size())
            m_jobs.pop_front();
    }
    m_dropped += quint64(m_socket->flush());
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
