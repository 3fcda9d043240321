// Delivery engine against plain UDP on loopback, measured in one run.
// QOR_BENCH_SCALE (default 1) scales the message counts down for a quick run.
#include "common/gbk.h"
#include "rawudp.h"
#include "transport/core/fragmenter.h"
#include "transport/core/messagebody.h"
#include "transport/core/msgheader.h"
#include "transport/core/payloadcodec.h"
#include "transport/core/udpobject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace qor;
using namespace qor::transport;

namespace {

const QByteArray kKeyA = "0000000000AA", kKeyB = "0000000000BB";

double scale()
{
    bool ok = false;
    const double s = qEnvironmentVariable("QOR_BENCH_SCALE").toDouble(&ok);
    return ok && s > 0 && s <= 1 ? s : 1.0;
}
int scaled(int n)
{
    return std::max(10, int(n * scale()));
}

QByteArray header(quint16 type, const QByteArray &key)
{
    QByteArray h(kMsgHeaderSize, '\0');
    msgheader::setType(h, type);
    msgheader::setSenderKey(h, key);
    return h;
}

QString noise(int n, quint32 seed, bool cjk)
{
    QString s;
    s.reserve(n);
    quint32 x = seed;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s += cjk ? QChar(char16_t(0x4E00 + (x >> 8) % 0x5000)) : QChar(u'a' + (x >> 24) % 26);
    }
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::unique_ptr<TUdpObject> engine(const char *ip, quint16 port, const QByteArray &key)
{
    auto e = std::make_unique<TUdpObject>(header(0, key));
    e->SetBindAddress(QHostAddress(QString::fromLatin1(ip)));
    e->SetPort(port);
    if (!e->SetActive(true)) {
        std::fprintf(stderr, "cannot bind %s:%u\n", ip, port);
        std::exit(1);
    }
    return e;
}

void print(const char *figure, double value, const char *unit, double ratio)
{
    std::printf("transport.%s %.4g %s\ntransport.%s.ratio %.3f\n", figure, value, unit, figure, ratio);
    std::fflush(stdout);
}

// A single-fragment chat-sized-to-a-full-fragment message, as one datagram
// whose MessageId the sender patches per copy.
QByteArray fullFragmentDatagram()
{
    PayloadCodec codec;
    for (int n = 1000;; n += 20) {
        TMessageRecords r;
        r.header = header(15, kKeyA);
        r.text = toGbk(noise(n, 7, false));
        const auto p = codec.encode(*buildBody(r), 0, 1);
        if (p->size() > 1140) {
            TDatagramHeader h;
            h.Compressed = 1;
            return splitPayload(*p, h, false).value(0);
        }
    }
}

double engineReceiveRate(int count)
{
    const quint16 port = rawudp::freePort();
    auto b = engine("127.0.0.3", port, kKeyB);
    qint64 delivered = 0;
    b->OnReceive = [&](const TUdpMessage &) { ++delivered; };
    const int tx = rawudp::openBound("127.0.0.2", port);
    const QByteArray tmpl = fullFragmentDatagram();
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        QByteArray d = tmpl;
        for (int i = 0; i < count; ++i) {
            qToLittleEndian<qint32>(i + 1, d.data() + 12);
            rawudp::sendTo(tx, d, "127.0.0.3", port);
        }
        sent = true;
    });
    QElapsedTimer t;
    qint64 firstNs = -1, lastNs = 0, firstCount = 0, lastCount = 0;
    t.start();
    qint64 idleSince = -1;
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (delivered != lastCount) {
            if (firstNs < 0) {
                firstNs = t.nsecsElapsed();
                firstCount = delivered;
            }
            lastNs = t.nsecsElapsed();
            lastCount = delivered;
            idleSince = -1;
        } else if (sent) {
            if (idleSince < 0)
                idleSince = t.elapsed();
            else if (t.elapsed() - idleSince > 300)
                break;
        }
    }
    sender.join();
    ::close(tx);
    std::fprintf(stderr, "receive path: %lld of %d delivered\n", static_cast<long long>(delivered), count);
    return lastNs > firstNs ? (lastCount - firstCount) / ((lastNs - firstNs) / 1e9) : 0;
}

struct AckFigures {
    double rate = 0;
    double rttMs = 0;
};

AckFigures ackedChats(int count, int rounds)
{
    const quint16 port = rawudp::freePort();
    auto a = engine("127.0.0.2", port, kKeyA);
    auto b = engine("127.0.0.3", port, kKeyB);
    qint64 acked = 0, timeouts = 0;
    QObject::connect(a.get(), &TUdpObject::acknowledged, [&](const QString &, qint32) { ++acked; });
    a->OnTimeout = [&](const QString &, const QString &, const QByteArray &) { ++timeouts; };
    b->OnReceive = [](const TUdpMessage &) {};
    const QByteArray h = header(1, kKeyA);
    const QString text = QStringLiteral("Are we meeting at three? The room on the second floor is free.");
    qint32 id = 1;

    // Round trips one at a time.
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const qint64 before = acked;
        QElapsedTimer t;
        t.start();
        a->Send("127.0.0.3", kKeyB, text, {}, {}, {}, h, id++, 1, 0, 201, port);
        while (acked == before && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }

    // Throughput with a window of messages in flight.
    const int window = 256;
    const qint64 start = acked;
    QElapsedTimer t;
    t.start();
    int sent = 0;
    while (acked - start + timeouts < count && t.elapsed() < 60000) {
        while (sent < count && sent - (acked - start) - timeouts < window) {
            a->Send("127.0.0.3", kKeyB, text, {}, {}, {}, h, id++, 1, 0, 201, port);
            ++sent;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double secs = t.nsecsElapsed() / 1e9;
    const auto sa = a->stats(), sb = b->stats();
    std::fprintf(stderr, "A sent %lld datagrams, B received %lld and acknowledged %lld\n",
                 static_cast<long long>(sa.datagramsSent), static_cast<long long>(sb.datagramsReceived),
                 static_cast<long long>(sb.acknowledgementsSent));
    std::fprintf(stderr, "acked chats: %lld of %d acknowledged, %lld timed out so far\n",
                 static_cast<long long>(acked - start), count, static_cast<long long>(timeouts));
    return {(acked - start) / secs, median(ms)};
}

double largeMessageMedianMs(int rounds)
{
    const quint16 port = rawudp::freePort();
    auto a = engine("127.0.0.2", port, kKeyA);
    auto b = engine("127.0.0.3", port, kKeyB);
    qint64 got = 0;
    b->OnReceive = [&](const TUdpMessage &) { ++got; };
    const QString text = noise(30000, 3, true); // ~60 KB of GBK that hardly compresses
    const QByteArray h = header(15, kKeyA);
    {
        TMessageRecords r;
        r.header = h;
        r.text = toGbk(text);
        PayloadCodec codec;
        const int bytes = int(codec.encode(*buildBody(r), 0, 1)->size());
        std::fprintf(stderr, "large message: %d encoded bytes, %d fragments\n", bytes, (bytes + 1199) / 1200);
    }
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const qint64 before = got;
        QElapsedTimer t;
        t.start();
        a->Send("127.0.0.3", {}, text, {}, {}, {}, h, 100 + i, 1, 0, 201, port);
        while (got == before && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (got != before)
            ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int datagrams = scaled(400'000);

    const double raw = rawudp::datagramRate(datagrams, 1240);
    std::printf("transport.raw_udp_rate %.4g datagrams/s\n", raw);
    const double rawRtt = rawudp::roundTripMedianMs(scaled(2000), 200);
    std::printf("transport.raw_udp_rtt_median %.4g ms\n", rawRtt);
    const double rawBurst = rawudp::burstMedianMs(scaled(200), 50, 1240);
    std::printf("transport.raw_udp_50_datagrams_median %.4g ms\n", rawBurst);

    const double recv = engineReceiveRate(datagrams);
    print("receive_rate", recv, "messages/s", recv / raw);

    const AckFigures acks = ackedChats(scaled(100'000), scaled(2000));
    print("acked_chat_rate", acks.rate, "messages/s", acks.rate / raw);
    print("acked_chat_rtt_median", acks.rttMs, "ms", acks.rttMs / rawRtt);

    const double large = largeMessageMedianMs(scaled(300));
    print("message_60k_median", large, "ms", large / rawBurst);
    return 0;
}
