// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "benchutil.h"

using namespace qor;
using bench::median;
using namespace qor::transport;

namespace {

const QByteArray kKeyA = "0000000000AA", kKeyB = "0000000000BB";

// Falls back to 1 for an unset or unparsable value, zero, a negative value or anything above 1, so
// the scale can only shrink the counts.
double scale()
{
    bool ok = false;
    const double s = qEnvironmentVariable("QOR_BENCH_SCALE").toDouble(&ok);
    return ok && s > 0 && s <= 1 ? s : 1.0;
}
// Applies the scale with a floor of 10. For example, at scale 0.001 the count 400,000 becomes 400,
// while 2,000 becomes 2 and is raised to 10.
int scaled(int n)
{
    return std::max(10, int(n * scale()));
}

// Returns a zeroed header of kMsgHeaderSize bytes that carries only the type and the sender key;
// callers patch any other fields afterwards.
QByteArray header(quint16 type, const QByteArray &key)
{
    QByteArray h(kMsgHeaderSize, '\0');
    msgheader::setType(h, type);
    msgheader::setSenderKey(h, key);
    return h;
}

// Produces deterministic text from a linear congruential step that wraps modulo 2^32, so the same
// seed gives the same string on every run. With cjk set, each character is taken from the 0x5000
// code points starting at U+4E00; otherwise it is a lowercase letter chosen by the top byte of the
// state.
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

// Creates an engine whose header template carries the given key, binds it to ip:port and activates
// it. If the bind fails, the whole process ends with exit code 1.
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

// Prints a figure and its ratio as two stdout lines and flushes at once, so figures already
// printed are kept even if a later phase never finishes.
void print(const char *figure, double value, const char *unit, double ratio)
{
    std::printf("transport.%s %.4g %s\ntransport.%s.ratio %.3f\n", figure, value, unit, figure, ratio);
    std::fflush(stdout);
}

// The worst single-fragment case: a payload that fills a whole fragment
// (about 1,900 bytes inflated), as one datagram whose MessageId the sender
// patches per copy.
QList<QByteArray> fullFragmentDatagrams()
{
    // Grows the text by 20 characters at a time, starting from 1,000, until the encoded payload
    // exceeds 1,140 bytes. It then keeps only the first element of splitPayload's result; value(0)
    // gives an empty array if that list is empty.
    PayloadCodec codec;
    for (int n = 1000;; n += 20) {
        TMessageRecords r;
        r.header = header(15, kKeyA);
        r.text = toGbk(noise(n, 7, false));
        const auto p = codec.encode(*buildBody(r), 0, 1);
        if (p->size() > 1140) {
            TDatagramHeader h;
            h.Compressed = 1;
            return {splitPayload(*p, h, false).value(0)};
        }
    }
}

// The default chat font record as the client writes it.
QByteArray defaultFontBlock()
{
    // Lays the record out little-endian: the record size at offset 0, then colour, height and
    // points at 4, 8 and 12, the charset byte at 16, the face name's length at 22 and its GBK
    // bytes from 23 on.
    QByteArray f(kFontBlockSize, '\0');
    qToLittleEndian<qint32>(kFontBlockSize, f.data());
    qToLittleEndian<qint32>(0, f.data() + 4);   // colour
    qToLittleEndian<qint32>(-12, f.data() + 8); // height
    qToLittleEndian<qint32>(9, f.data() + 12);  // points
    f[16] = char(134);                          // GB2312 charset
    const QByteArray name = toGbk(QStringLiteral("宋体"));
    f[22] = char(name.size());
    std::memcpy(f.data() + 23, name.constData(), size_t(name.size()));
    return f;
}

// A chat line of 60 to 200 characters: mostly plain words, every fourth line
// with Chinese words in it, as office chat mixes them.
QString chatLine(quint32 seed)
{
    static const char *const words[] = {"meeting", "at",     "three", "the",    "report", "is",    "ready",
                                        "please",  "check",  "room",  "second", "floor",  "free",  "can",
                                        "you",     "send",   "me",    "file",   "thanks", "lunch", "today",
                                        "build",   "failed", "again", "fixed",  "in",     "next",  "version"};
    static const char16_t *const cjk[] = {u"会议", u"下午", u"报告", u"文件", u"谢谢", u"今天", u"版本", u"测试"};
    // Scrambles the seed with a multiplicative hash, then steps it with the same congruential
    // generator as noise; next returns the state's upper 24 bits.
    quint32 x = seed * 2654435761u + 1;
    auto next = [&x] { return x = x * 1664525u + 1013904223u, x >> 8; };
    // next() % 141 spans 0 to 140, so the target length runs from 60 to 200 inclusive.
    const int target = 60 + int(next() % 141);
    const bool mixed = seed % 4 == 0;
    QString s;
    while (s.size() < target) {
        // In mixed lines about a third of joins add no space, so a word can abut its neighbour.
        if (!s.isEmpty())
            s += mixed && next() % 3 == 0 ? QString() : QStringLiteral(" ");
        if (mixed && next() % 3 == 0)
            s += QString::fromUtf16(cjk[next() % std::size(cjk)]);
        else
            s += QString::fromLatin1(words[next() % std::size(words)]);
    }
    // The last word can overshoot the target, so the line is cut back to exactly target characters
    // before the full stop, giving 61 to 201 characters in all.
    s.truncate(target);
    return s + QLatin1Char('.');
}

// Chat messages as the client sends them: type 1 header, default font
// block, a chat line, compressed at best compression, one datagram each.
QList<QByteArray> chatDatagrams(int variants)
{
    PayloadCodec codec;
    QByteArray h = header(1, kKeyA);
    // Byte 6 holds the length of the sender name, whose bytes follow from byte 7.
    h[6] = 5;
    std::memcpy(h.data() + 7, "alice", 5); // sender name
    msgheader::setSendTime(h, 45000.5);
    TMessageRecords r;
    r.header = h;
    r.fontBlock = defaultFontBlock();
    QList<QByteArray> out;
    qint64 bytes = 0;
    // Encodes and splits each variant on its own and keeps only its first fragment. The average
    // size goes to stderr so that stdout holds only figures.
    for (int i = 0; i < variants; ++i) {
        r.text = toGbk(chatLine(quint32(i)));
        const auto p = codec.encode(*buildBody(r), 0, 1);
        TDatagramHeader dh;
        dh.Compressed = 1;
        out.append(splitPayload(*p, dh, false).value(0));
        bytes += out.back().size();
    }
    std::fprintf(stderr, "chat datagrams: %d variants, %lld bytes on average\n", variants,
                 static_cast<long long>(bytes / variants));
    return out;
}

// Messages a second the engine takes from a plain sender flooding it: the
// whole receive path up to an owner that does nothing.
double engineReceiveRate(int count, const QList<QByteArray> &templates, const char *what)
{
    const quint16 port = rawudp::freePort();
    auto b = engine("127.0.0.3", port, kKeyB);
    qint64 delivered = 0;
    b->OnReceive = [&](const TUdpMessage &) { ++delivered; };
    const int tx = rawudp::openBound("127.0.0.2", port);
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        QList<QByteArray> d = templates;
        for (int i = 0; i < count; ++i) {
            QByteArray &one = d[i % d.size()];
            // Writes i + 1 little-endian at byte 12 of the working copy, so each datagram sent
            // carries its own id even when templates repeat. d is a copy because templates is
            // const.
            qToLittleEndian<qint32>(i + 1, one.data() + 12);
            rawudp::sendTo(tx, one, "127.0.0.3", port);
        }
        sent = true;
    });
    QElapsedTimer t;
    qint64 firstNs = -1, lastNs = 0, firstCount = 0, lastCount = 0;
    t.start();
    qint64 idleSince = -1;
    // The owner sleeps in its event loop as a real one does; a spinning
    // owner would take a core from the engine on a small machine. The timer
    // only wakes it to notice the end of the traffic.
    QTimer tick;
    tick.start(20);
    while (true) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Any new delivery resets the idle clock. The first delivery also fixes the start of the
        // measured span together with the count at that moment, so the deliveries in that first
        // batch are not counted toward the rate.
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
    // The loop breaks only after sent is true, so by this point the sender has finished its sends
    // and join only collects the thread.
    sender.join();
    ::close(tx);
    // Drops and acknowledgements go to stderr to help judge the figure, while stdout keeps only
    // the figure lines.
    const auto st = b->stats();
    std::fprintf(stderr, "%s: %lld of %d delivered, %lld dropped, %lld acknowledgements sent\n", what,
                 static_cast<long long>(delivered), count, static_cast<long long>(st.datagramsDropped),
                 static_cast<long long>(st.acknowledgementsSent));
    if (delivered == count)
        std::fprintf(stderr, "%s: nothing was lost, so the engine kept up and the figure is the sender's pace\n", what);
    // Example: 99,000 further deliveries over 0.5 s give 198,000 messages a second. If every
    // delivery was seen in a single batch, lastNs equals firstNs and the rate is 0.
    return lastNs > firstNs ? (lastCount - firstCount) / ((lastNs - firstNs) / 1e9) : 0;
}

struct AckFigures {
    double rate = 0;
    double rttMs = 0;
};

// Has A send chat messages to B and count the acknowledgements A receives. It first measures round
// trips one message at a time, each waited for up to 2 s, then measures throughput with up to 256
// messages in flight.
AckFigures ackedChats(int count, int rounds)
{
    const quint16 port = rawudp::freePort();
    auto a = engine("127.0.0.2", port, kKeyA);
    auto b = engine("127.0.0.3", port, kKeyB);
    qint64 acked = 0, timeouts = 0;
    // Acknowledgements arrive as a signal from A, while timeouts come through A's OnTimeout
    // callback; both are counted into locals by reference.
    QObject::connect(a.get(), &TUdpObject::acknowledged, [&](const QString &, qint32) { ++acked; });
    a->OnTimeout = [&](const QString &, const QString &, const QByteArray &) { ++timeouts; };
    b->OnReceive = [](const TUdpMessage &) {};
    const QByteArray h = header(1, kKeyA);
    const QString text = QStringLiteral("Are we meeting at three? The room on the second floor is free.");
    // Ids keep increasing across both stages, so no two sends share an id.
    qint32 id = 1;

    // Round trips one at a time.
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const qint64 before = acked;
        QElapsedTimer t;
        t.start();
        a->Send("127.0.0.3", kKeyB, text, {}, {}, {}, h, id++, 1, 0, 201, port);
        // A round that waits the full 2 s still records its elapsed time, about 2,000 ms, into the
        // median.
        while (acked == before && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }

    // Throughput with a window of messages in flight.
    const int window = 256;
    // start removes the acknowledgements from the round-trip stage, so only this stage's
    // acknowledgements enter the rate.
    const qint64 start = acked;
    QElapsedTimer t;
    t.start();
    int sent = 0;
    // Stops once every message has been either acknowledged or timed out, or after 60 s, whichever
    // comes first.
    while (acked - start + timeouts < count && t.elapsed() < 60000) {
        // Tops the window up. In flight means sent minus acknowledged minus timed out; for
        // example, 300 sent, 40 acknowledged and 4 timed out leaves 256 in flight, so nothing more
        // is sent until an acknowledgement arrives.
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
    // The rate divides this stage's acknowledgements by the whole duration of the stage, including
    // any wait for the last acknowledgements.
    return {(acked - start) / secs, median(ms)};
}

// Sends a large message from A to B repeatedly and takes the median time until B delivers it
// whole. Unlike ackedChats, rounds that hit the 2 s limit are left out.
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
        // (bytes + 1199) / 1200 rounds up to whole 1,200-byte pieces; for example, 61,000 bytes
        // give 51.
        std::fprintf(stderr, "large message: %d encoded bytes, %d fragments\n", bytes, (bytes + 1199) / 1200);
    }
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const qint64 before = got;
        QElapsedTimer t;
        t.start();
        // Ids from 100 upward give each round its own id; the key argument is left empty here.
        a->Send("127.0.0.3", {}, text, {}, {}, {}, h, 100 + i, 1, 0, 201, port);
        while (got == before && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (got != before)
            ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

} // namespace

// Arguments name the phases to run (raw receive full acked large); none
// runs all. Ratios need the raw phase of the same run.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Phase names are the arguments after the program name. Each phase is tested with contains, so
    // unknown names are simply ignored.
    QStringList phases = app.arguments().mid(1);
    if (phases.isEmpty())
        phases = {"raw", "receive", "full", "acked", "large"};
    // One datagram count drives the raw rate and both engine receive phases, so the receive ratios
    // compare equal loads.
    const int datagrams = scaled(400'000);
    double raw = 0, rawRtt = 0, rawBurst = 0;
    // A base of 0, as left by a skipped raw phase, gives a ratio of 0 instead of a division by
    // zero.
    auto ratio = [](double v, double base) { return base > 0 ? v / base : 0.0; };

    if (phases.contains("raw")) {
        // The rate and the burst use 1,240-byte datagrams, while the round trip uses 200-byte
        // datagrams.
        raw = rawudp::datagramRate(datagrams, 1240);
        std::printf("transport.raw_udp_rate %.4g datagrams/s\n", raw);
        rawRtt = rawudp::roundTripMedianMs(scaled(2000), 200);
        std::printf("transport.raw_udp_rtt_median %.4g ms\n", rawRtt);
        rawBurst = rawudp::burstMedianMs(scaled(200), 50, 1240);
        std::printf("transport.raw_udp_50_datagrams_median %.4g ms\n", rawBurst);
    }
    if (phases.contains("receive")) {
        // The 256 chat variants are sent in turn, cycling through the templates until the datagram
        // count is reached.
        const double recv = engineReceiveRate(datagrams, chatDatagrams(256), "chat receive path");
        print("receive_rate", recv, "messages/s", ratio(recv, raw));
    }
    if (phases.contains("full")) {
        const double full = engineReceiveRate(datagrams, fullFragmentDatagrams(), "full-fragment receive path");
        print("receive_rate_full_fragment", full, "messages/s", ratio(full, raw));
    }
    if (phases.contains("acked")) {
        const AckFigures acks = ackedChats(scaled(100'000), scaled(2000));
        print("acked_chat_rate", acks.rate, "messages/s", ratio(acks.rate, raw));
        print("acked_chat_rtt_median", acks.rttMs, "ms", ratio(acks.rttMs, rawRtt));
    }
    if (phases.contains("large")) {
        const double large = largeMessageMedianMs(scaled(300));
        print("message_60k_median", large, "ms", ratio(large, rawBurst));
    }
    return 0;
}
