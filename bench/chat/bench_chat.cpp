// SPDX-License-Identifier: GPL-3.0-or-later
// One-to-one chat in the running program: a chat datagram to the message
// painted in its open window, appending to a long conversation, opening a
// window over many unread messages, and a flood of chats from many colleagues
// while the user types.
//
// Sizes: QOR_BENCH_CHAT_SECONDS (default 10) of flood at QOR_BENCH_CHAT_RATE
// (default 1000) chats a second from QOR_BENCH_CHAT_SENDERS (default 20).
#include "app/startup.h"
#include "common/datafolders.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/core/unreadqueue.h"
#include "conversations/ui/chatwindows.h"
#include "conversations/ui/conversationview.h"
#include "conversations/ui/talkwindow.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "shell/ui/chatwiring.h"
#include "shell/ui/mainwindow.h"
#include "store/dmoperate.h"
#include "transport/core/udpevents.h"
#include "transport/core/udpobject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "benchutil.h"

using namespace qor;
using bench::envInt;
using bench::median;

namespace {

// Gives addresses 127.(95 + net).X.host with X = 1 + pid % 250. Net 0 is the program, net 1 the
// senders and net 2 the raw socket test, so all can use kPort, each on its own address.
QString loopback(int net, int host)
{
    return QStringLiteral("127.%1.%2.%3").arg(95 + net).arg(1 + ::getpid() % 250).arg(host);
}
// "B0" plus ten uppercase hex digits: i = 10 gives "B0000000000A".
QString senderMac(int i)
{
    return QStringLiteral("B0%1").arg(i, 10, 16, QLatin1Char('0')).toUpper();
}
QString senderName(int i)
{
    return QStringLiteral("同事%1").arg(i);
}
constexpr quint16 kPort = 21311;

// Announces colleague i from the same loopback address its sender engine binds, so the program
// holds a card for each sender before any chat arrives.
TUdpMessage cardMessage(int i)
{
    TUserCard c;
    c.UserMac = senderMac(i);
    c.UserName = senderName(i);
    c.UserIP = loopback(1, 10 + i);
    c.UserHead = QString::number(i % 73);
    c.UserPCName = QStringLiteral("PC-%1").arg(i);
    c.UserGroup = QStringLiteral("研发部");
    c.status = 1;
    TUdpMessage m;
    m.kind = 201;
    m.sourceIp = c.UserIP;
    m.header = encodeMsgHeader(buildMsgHeader(mtUserInfo, c.UserName, c.UserMac));
    m.userCard = encodeUserCard(c);
    m.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
    m.groupCard = QByteArray(kGroupCardSize, 0);
    return m;
}

QString chatText(int n)
{
    // The number between the two kObjectMark marks cycles through 1..105: n = 104 gives 105, and n
    // = 105 gives 1.
    return QStringLiteral("第%1条消息，带一个表情").arg(n) + kObjectMark + QString::number(1 + n % 105) + kObjectMark +
           QStringLiteral(" and some English text http://intranet/page%1").arg(n);
}

// Colleagues sending chats from their own engines, on a thread of their own
// so that only the receiving side runs on the program's thread.
class Senders : public QObject {
public:
    // Each engine binds sender i's address on kPort. Main builds this object through onSenders, so
    // the engines belong to the sender thread. A failed bind ends the run.
    explicit Senders(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto e = std::make_unique<TUdpObject>(encodeMsgHeader(buildMsgHeader(mtAck, senderName(i), senderMac(i))));
            e->SetBindAddress(QHostAddress(loopback(1, 10 + i)));
            e->SetPort(kPort);
            // Incoming datagrams are ignored; OnTimeout counts the sends the engine reports as
            // timed out, which main prints after the flood.
            e->OnReceive = [](const TUdpMessage &) {};
            e->OnTimeout = [this](const QString &, const QString &, const QByteArray &) { ++timedOut; };
            if (!e->SetActive(true)) {
                std::fprintf(stderr, "bench_chat: sender %d cannot bind %s\n", i, qPrintable(loopback(1, 10 + i)));
                std::exit(1);
            }
            m_engines.push_back(std::move(e));
        }
    }
    // Runs only on the sender thread, so m_id needs no atomic. It sends to the program's address
    // and MAC set in main, with an id that increases across all engines.
    void send(int sender, int n)
    {
        const QByteArray header = encodeMsgHeader(buildMsgHeader(mtChat, senderName(sender), senderMac(sender)));
        m_engines[sender]->Send(loopback(0, 1), QStringLiteral("AAAA00000001"), chatText(n), QByteArray(), QByteArray(),
                                encodeFontBlock(TFontBlock::defaultBlock()), header, ++m_id, 1, 0, 201, kPort);
        ++sent;
    }
    std::atomic<int> sent{0};
    std::atomic<int> timedOut{0};

private:
    std::vector<std::unique_ptr<TUdpObject>> m_engines;
    qint32 m_id = 0;
};

// Every one-to-one row, read or not.
int storedRows(TQorClient &client)
{
    // Counts every one-to-one row; main uses differences of this count, so rows stored earlier,
    // such as the 200 unread, cancel out.
    QVariant v;
    client.store().connection().scalar(QStringLiteral("select Count(1) from Tb_Talk_User"), {}, v);
    return v.toInt();
}

// Waits in the event loop until pred holds; false after timeoutMs.
bool spinUntil(const std::function<bool()> &pred, int timeoutMs = 10000)
{
    // pred is checked before each pass of at most 1 ms of events, so a pred that already holds
    // returns at once. A pred that never holds turns this into a fixed wait, as in the idle probe.
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Notes when a widget paints.
class PaintWatch : public QObject {
public:
    // The caller must start clock, because lastPaintNs is read against it; the value stays 0 until
    // a paint arrives, and returning false lets the paint go on.
    explicit PaintWatch(QWidget *w) { w->installEventFilter(this); }
    qint64 lastPaintNs = 0;
    QElapsedTimer clock;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            lastPaintNs = clock.nsecsElapsed();
        return false;
    }
};

// A key press posted to the input box and the time until it was handled.
class InputProbe : public QObject {
public:
    explicit InputProbe(QWidget *input) : m_input(input)
    {
        input->installEventFilter(this);
        m_clock.start();
    }
    // The filter below takes the first KeyPress after a post and clears the stamp, so a key press
    // without a post is not counted. A second post before the first is handled replaces the stamp.
    void post()
    {
        m_postedNs = m_clock.nsecsElapsed();
        QCoreApplication::postEvent(m_input,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && m_postedNs) {
            delays.push_back((m_clock.nsecsElapsed() - m_postedNs) / 1e6);
            m_postedNs = 0;
        }
        return false;
    }
    std::vector<double> delays;

private:
    QWidget *m_input;
    QElapsedTimer m_clock;
    qint64 m_postedNs = 0;
};

// Index is p * size, truncated and capped at the last element: 300 samples at 0.99 give index 297.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * v.size()))];
}

// A datagram between two loopback sockets on this thread: the floor under any receive path.
double rawDatagramMs()
{
    // Both sockets live on this thread and share its event loop; if either bind fails, the result
    // is 0 and main prints no ratio.
    QUdpSocket a, b;
    if (!b.bind(QHostAddress(loopback(2, 2)), kPort) || !a.bind(QHostAddress(loopback(2, 1)), kPort))
        return 0;
    std::vector<double> ms;
    QElapsedTimer t;
    // 300 sends of 200 bytes, each timed until the datagram is pending at b.
    for (int i = 0; i < 300; ++i) {
        t.start();
        a.writeDatagram(QByteArray(200, 'x'), QHostAddress(loopback(2, 2)), kPort);
        spinUntil([&] { return b.hasPendingDatagrams(); });
        b.receiveDatagram();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = envInt("QOR_BENCH_CHAT_SECONDS", 10);
    const int rate = envInt("QOR_BENCH_CHAT_RATE", 1000);
    const int senderCount = envInt("QOR_BENCH_CHAT_SENDERS", 20);

    QTemporaryDir home;
    qputenv("QOR_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    // The program's side listens on loopback(0, 1) at kPort with MAC "AAAA00000001", the address
    // and MAC the senders target.
    TQorClient session;
    TQorClient::Options o;
    o.bindAddress = QHostAddress(loopback(0, 1));
    o.port = kPort;
    o.filePort = 0;
    o.identity = {QStringLiteral("benchpc"), loopback(0, 1), QStringLiteral("AAAA00000001"), loopback(0, 255)};
    session.setOptions(o);
    if (session.open() != TQorClient::Failure::None)
        return 1;
    TfrmAO window(session);
    StartQor(session, window);
    window.show();
    QCoreApplication::processEvents();
    TQorClient &client = window.client();
    // Cards for senders 0 to senderCount - 1, plus colleague senderCount, who has only stored
    // unread messages.
    for (int i = 0; i < senderCount + 1; ++i)
        client.router().Dispatch(cardMessage(i));

    // Unread messages for the last colleague, written before any window opens.
    const int unreadRows = 200;
    const QString unreadMac = senderMac(senderCount);
    // Stored directly before any window opens, so opening that chat later has 200 rows to show.
    for (int n = 0; n < unreadRows; ++n)
        client.store().AddUserMessage(senderName(senderCount), loopback(1, 10 + senderCount), QStringLiteral("我"),
                                      unreadMac, EncodeStored(chatText(n)), TFontBlock(), TDateTime::now(), 0, 0, 0);

    QThread senderThread;
    senderThread.start();
    Senders *senders = nullptr;
    // Queued calls on senderContext run on senderThread. onSenders blocks main until fn returns
    // there, so senders is set before the next statement runs.
    QObject senderContext;
    senderContext.moveToThread(&senderThread);
    auto onSenders = [&](const std::function<void()> &fn) {
        QMetaObject::invokeMethod(&senderContext, fn, Qt::BlockingQueuedConnection);
    };
    onSenders([&] { senders = new Senders(senderCount); });

    // 1. A chat datagram to the message painted in the open window.
    TChatWindows &windows = window.chat().windows();
    // Sender 0's window: its view is watched for paints in steps 1 and 2, and its input box is
    // typed into during the flood.
    TfrmTalk *talk = window.chat().OpenChat(senderMac(0));
    if (!talk) {
        std::fprintf(stderr, "bench_chat: no chat window\n");
        return 1;
    }
    auto *view = talk->findChild<TConversationView *>(QStringLiteral("wbTalkConent"));
    spinUntil([&] { return talk->viewReady(); });
    PaintWatch paints(view->viewport());
    paints.clock.start();
    std::vector<double> paintMs;
    // Each sample starts before the blocking send, so it spans the cross-thread call, the datagram
    // and its receipt, up to the first viewport paint after shownRows grows. A 10 s wait without
    // both ends the run and prints engine and store figures.
    for (int n = 0; n < 300; ++n) {
        const int before = view->shownRows();
        const qint64 t0 = paints.clock.nsecsElapsed();
        onSenders([&] { senders->send(0, n); });
        if (!spinUntil([&] { return view->shownRows() > before && paints.lastPaintNs > t0; })) {
            const TUdpObject::Stats st = client.engine() ? client.engine()->stats() : TUdpObject::Stats{};
            const int stored = storedRows(client);
            std::fprintf(stderr,
                         "bench_chat: message %d was not painted (engine %s, %lld datagrams, %lld delivered, %d "
                         "stored, %d shown)\n",
                         n, client.engine() ? "up" : "down", qlonglong(st.datagramsReceived),
                         qlonglong(st.messagesDelivered), stored, view->shownRows());
            return 1;
        }
        paintMs.push_back((paints.lastPaintNs - t0) / 1e6);
    }
    const double rawMs = rawDatagramMs();
    std::printf("chat.datagram_to_paint %.3f ms\n", median(paintMs));
    std::printf("chat.datagram_to_paint.p99 %.3f ms\n", percentile(paintMs, 0.99));
    std::printf("chat.raw_datagram %.3f ms\n", rawMs);
    if (rawMs > 0)
        std::printf("chat.datagram_to_paint.ratio %.1f\n", median(paintMs) / rawMs);
    std::fflush(stdout);

    // 2. Appending to a conversation of 5,000 messages, against an empty one.
    auto appendMs = [&](TConversationModel &model, int count) {
        std::vector<double> ms;
        for (int n = 0; n < count; ++n) {
            TConversationRow row;
            row.senderName = senderName(0);
            row.time = TDateTime::now();
            row.content = chatText(n);
            row.fromPeer = true;
            row.render(client.chat().htmlContext(), true);
            const qint64 t0 = paints.clock.nsecsElapsed();
            model.append(row);
            spinUntil([&] { return paints.lastPaintNs > t0; });
            ms.push_back((paints.lastPaintNs - t0) / 1e6);
        }
        return ms;
    };
    TConversationModel &model = *client.chat().conversation(senderMac(0));
    // Cleared first, so the empty-side figure covers rows 1 to 50.
    model.clear();
    const double emptyMs = median(appendMs(model, 50));
    QElapsedTimer t;
    t.start();
    {
        QList<TConversationRow> rows;
        // kMaxRows rows go in with a single append call and one event pass, timed as the fill; the
        // 50 appends after that land on a model already holding them.
        for (int n = 0; n < TConversationModel::kMaxRows; ++n) {
            TConversationRow row;
            row.senderName = senderName(0);
            row.content = chatText(n);
            row.fromPeer = true;
            row.render(client.chat().htmlContext(), true);
            rows.append(row);
        }
        model.append(rows);
    }
    QCoreApplication::processEvents();
    std::printf("chat.fill_5000 %.1f ms\n", t.nsecsElapsed() / 1e6);
    const double fullMs = median(appendMs(model, 50));
    std::printf("chat.append_at_5000 %.3f ms\n", fullMs);
    std::printf("chat.append_empty %.3f ms\n", emptyMs);
    std::printf("chat.append_at_5000.ratio %.2f\n", fullMs / emptyMs);
    std::fflush(stdout);

    // 3. Opening a window over 200 unread messages, against one over none.
    auto openMs = [&](const QString &mac, int rows) {
        // t restarts and runs until the new window's view is ready, shows at least rows rows, and
        // the window has painted. The spinUntil result is ignored, so a timeout shows up as a
        // figure just over 10 s.
        t.start();
        TfrmTalk *w = window.chat().OpenChat(mac);
        // Installed after OpenChat returns, so only paints after that count.
        PaintWatch watch(w);
        watch.clock.start();
        spinUntil([&] {
            auto *v = w->findChild<TConversationView *>(QStringLiteral("wbTalkConent"));
            return w->viewReady() && v->shownRows() >= rows && watch.lastPaintNs > 0;
        });
        return t.nsecsElapsed() / 1e6;
    };
    const double openUnread = openMs(unreadMac, unreadRows);
    const double openEmpty = openMs(senderMac(1), 0);
    std::printf("chat.open_200_unread %.1f ms\n", openUnread);
    std::printf("chat.open_empty %.1f ms\n", openEmpty);
    std::printf("chat.open_200_unread.ratio %.2f\n", openUnread / openEmpty);
    std::fflush(stdout);

    // 4. A flood from every colleague while the user types into an open window.
    auto *input = talk->findChild<QTextEdit *>(QStringLiteral("edtSendMsg"));
    // The 1 s spin allows about 50 posts at 20 ms; at 0.99 the percentile index is min(49, 49),
    // the largest delay.
    InputProbe idle(input);
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] { idle.post(); });
    probe.start();
    spinUntil([] { return false; }, 1000);
    probe.stop();
    const double idleP99 = percentile(idle.delays, 0.99);
    // Removed so the idle probe records nothing during the flood.
    input->removeEventFilter(&idle);

    const int stored0 = storedRows(client);
    const double rss0 = bench::rssMiB();
    InputProbe busy(input);
    // Drops every connection of the timer's timeout signal, including the idle lambda, before
    // attaching the busy probe.
    QObject::disconnect(&probe, nullptr, nullptr, nullptr);
    QObject::connect(&probe, &QTimer::timeout, [&] { busy.post(); });
    probe.start();
    const int total = rate * seconds;
    QElapsedTimer floodClock;
    floodClock.start();
    int next = 0;
    while (next < total) {
        // Sends what is due by now, 1 ms at a time, round robin over the colleagues.
        const int due = std::min<qint64>(total, floodClock.elapsed() * rate / 1000);
        if (due > next) {
            const int from = next, to = due;
            QMetaObject::invokeMethod(
                &senderContext,
                [senders, from, to, senderCount] {
                    for (int n = from; n < to; ++n)
                        senders->send(n % senderCount, n);
                },
                Qt::QueuedConnection);
            next = due;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // Covers issuing the sends only; delivery is awaited below.
    const double floodSeconds = floodClock.nsecsElapsed() / 1e9;
    int stored = 0;
    // Waits up to 30 s for the row count to rise by total; whatever is still missing then is
    // printed as lost.
    spinUntil(
        [&] {
            stored = storedRows(client);
            return stored - stored0 >= total;
        },
        30000);
    probe.stop();
    const double rss1 = bench::rssMiB();
    std::printf("chat.flood_sent %d chats in %.1f s\n", total, floodSeconds);
    std::printf("chat.flood_stored %d\n", stored - stored0);
    std::printf("chat.flood_lost %d\n", total - (stored - stored0));
    std::printf("chat.flood_input_p99 %.1f ms\n", percentile(busy.delays, 0.99));
    std::printf("chat.flood_input_max %.1f ms\n",
                busy.delays.empty() ? 0.0 : *std::max_element(busy.delays.begin(), busy.delays.end()));
    std::printf("chat.idle_input_p99 %.1f ms\n", idleP99);
    // The idle p99 is floored at 0.01 ms so that a zero does not divide.
    std::printf("chat.flood_input_p99.ratio %.1f\n", percentile(busy.delays, 0.99) / std::max(0.01, idleP99));
    std::printf("chat.flood_rss_growth %.1f MB\n", rss1 - rss0);
    std::printf("chat.flood_pending %lld\n", qlonglong(client.chat().unread().entries().size()));
    std::printf("chat.flood_timed_out %d\n", senders->timedOut.load());
    std::fflush(stdout);

    windows.closeAll();
    // Deleted on the sender thread, where its engines were created, before that thread stops.
    onSenders([&] { delete senders; });
    senderThread.quit();
    senderThread.wait();
    window.FormDestroy();
    return 0;
}
