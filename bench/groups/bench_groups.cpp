// SPDX-License-Identifier: GPL-3.0-or-later
// A large group in the running program: its chat window opening over 200
// members, a member's card change reaching his row, and a flood of group
// messages from 20 members while the user types. The members are announced
// from addresses of one generator (engines of their own on a thread of their
// own, so that only the receiving side runs on the program's thread).
//
// Sizes: QOR_BENCH_GROUP_MEMBERS (default 200), QOR_BENCH_GROUP_SECONDS
// (default 8) of flood at QOR_BENCH_GROUP_RATE (default 500) messages a second
// from QOR_BENCH_GROUP_SENDERS (default 20).
#include "app/startup.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/ui/conversationview.h"
#include "groups/core/groupchat.h"
#include "groups/core/groups.h"
#include "groups/ui/groupchatwindows.h"
#include "groups/ui/grouptalkwindow.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "shell/ui/chatwiring.h"
#include "shell/ui/mainwindow.h"
#include "store/dmoperate.h"
#include "transport/core/udpevents.h"
#include "transport/core/udpobject.h"

#include <QApplication>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "benchutil.h"
#include "inputprobe.h"
#include "paintwatch.h"

using namespace qor;
using bench::envInt;
using bench::median;
using bench::percentile;
using bench::waitUntil;

namespace {

// The session, every member engine and the raw sockets share this port, each on its own loopback
// address.
constexpr quint16 kPort = 21411;
const QString kOwnMac = QStringLiteral("AAAA00000001");

// The third octet is 1 + pid % 250, so runs in different processes use different addresses. pid
// 1003, net 1, host 15 give 127.91.4.15. Net 0 is the program's own, net 1 the members', net 2 the
// raw datagram test.
QString loopback(int net, int host)
{
    return QStringLiteral("127.%1.%2.%3").arg(90 + net).arg(1 + ::getpid() % 250).arg(host);
}
// Member i on the generator's addresses, from 127.91.x.10 on.
constexpr int kMaxMembers = 240;
// Member i sits at host 10 + i, so with kMaxMembers at 240 the host stays at most 249.
QString memberIp(int i)
{
    return loopback(1, 10 + i);
}
// "C0" plus i in hex, padded to 10 digits and upper-cased: i = 26 gives C0000000001A.
QString memberMac(int i)
{
    return QStringLiteral("C0%1").arg(i, 10, 16, QLatin1Char('0')).toUpper();
}

TUserCard memberCard(int i, const QString &name)
{
    TUserCard c;
    c.UserMac = memberMac(i);
    c.UserName = name;
    c.UserIP = memberIp(i);
    c.UserHead = QString::number(i % 73);
    c.UserPCName = QStringLiteral("PC-%1").arg(i);
    c.UserGroup = QStringLiteral("生产部");
    c.status = 1;
    return c;
}

// The number between the object marks runs from 1 to 105: n = 210 gives 1.
QString groupText(int n)
{
    return QStringLiteral("第%1条群消息 ").arg(n) + kObjectMark + QString::number(1 + n % 105) + kObjectMark +
           QStringLiteral(" with some English text");
}

// The members who talk, each an engine on his own address.
class Generator : public QObject {
public:
    // One engine per talking member, each bound to that member's address. A failed bind exits the
    // whole run, because a member who cannot send would skew the flood. Replies are received and
    // ignored.
    Generator(int count, const QString &groupId) : m_groupId(groupId)
    {
        for (int i = 0; i < count; ++i) {
            auto e = std::make_unique<TUdpObject>(encodeMsgHeader(buildMsgHeader(mtAck, name(i), memberMac(i))));
            e->SetBindAddress(QHostAddress(memberIp(i)));
            e->SetPort(kPort);
            e->OnReceive = [](const TUdpMessage &) {};
            if (!e->SetActive(true)) {
                std::fprintf(stderr, "bench_groups: member %d cannot bind %s\n", i, qPrintable(memberIp(i)));
                std::exit(1);
            }
            m_engines.push_back(std::move(e));
        }
    }
    static QString name(int i) { return QStringLiteral("组员%1").arg(i); }
    // Each chat goes to the program's own address, with a header naming the group. ++m_id gives
    // every datagram a new id.
    void sendChat(int member, int n)
    {
        const QByteArray header =
            encodeMsgHeader(buildMsgHeader(mtGroupChat, name(member), memberMac(member), m_groupId));
        m_engines[member]->Send(loopback(0, 1), QString(), groupText(n), QByteArray(), QByteArray(),
                                encodeFontBlock(TFontBlock::defaultBlock()), header, ++m_id, 1, 0, 201, kPort);
    }
    // A card change carries the group id plus a comma, a zero-filled block of kGroupCardSize
    // bytes, and the member's card under the new name.
    void sendCard(int member, const QString &name)
    {
        const QByteArray header = encodeMsgHeader(buildMsgHeader(mtUserInfo, name, memberMac(member)));
        m_engines[member]->Send(loopback(0, 1), QString(), m_groupId + QLatin1Char(','), QByteArray(kGroupCardSize, 0),
                                encodeUserCard(memberCard(member, name)), encodeFontBlock(TFontBlock::defaultBlock()),
                                header, ++m_id, 1, 0, 201, kPort);
    }

private:
    QString m_groupId;
    std::vector<std::unique_ptr<TUdpObject>> m_engines;
    qint32 m_id = 0;
};

// Counts every row of the table. The flood subtracts the count taken before it.
int storedGroupRows(TQorClient &client)
{
    QVariant v;
    client.store().connection().scalar(QStringLiteral("select Count(1) from Tb_Talk_Group"), {}, v);
    return v.toInt();
}

// A datagram between two loopback sockets on this thread: the floor under any receive path.
double rawDatagramMs()
{
    // 200 round trips of 600-byte datagrams, pumping events in 1 ms slices until each arrives; the
    // median is returned. A failed bind gives 0, and the ratio is then not printed.
    QUdpSocket a, b;
    if (!b.bind(QHostAddress(loopback(2, 2)), kPort) || !a.bind(QHostAddress(loopback(2, 1)), kPort))
        return 0;
    std::vector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < 200; ++i) {
        t.start();
        a.writeDatagram(QByteArray(600, 'x'), QHostAddress(loopback(2, 2)), kPort);
        while (!b.hasPendingDatagrams())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        b.receiveDatagram();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

// A group held with the own user and members 0..count-1.
QString makeGroup(TQorClient &client, const QString &id, const QString &name, int count)
{
    TGroupCard card;
    card.GroupID = id;
    card.GroupName = name;
    card.GroupNote = QStringLiteral("基准测试群");
    card.CreateName = QStringLiteral("benchpc");
    // An empty id tells the caller the card was not stored.
    if (!client.groups().StoreGroupCard(card))
        return QString();
    for (int i = 0; i < count; ++i)
        client.groups().AcceptMemberCard(memberMac(i), card);
    return id;
}

QString rowText(TfrmGroupTalk *w, const QString &mac)
{
    // Finds the member's row by the MAC stored under MacRole; with no match it returns an empty
    // string.
    auto *list = w->findChild<QTreeWidget *>(QStringLiteral("lvGroupList"));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, TfrmGroupTalk::MacRole).toString() == mac)
            return list->topLevelItem(i)->text(0);
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so windows paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Members are capped at 240 to keep their addresses in range, and senders at the member count.
    const int memberCount = std::min(kMaxMembers, envInt("QOR_BENCH_GROUP_MEMBERS", 200));
    const int seconds = envInt("QOR_BENCH_GROUP_SECONDS", 8);
    const int rate = envInt("QOR_BENCH_GROUP_RATE", 500);
    const int senderCount = std::min(memberCount, envInt("QOR_BENCH_GROUP_SENDERS", 20));

    QTemporaryDir home;
    qputenv("QOR_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    TQorClient session;
    TQorClient::Options o;
    o.bindAddress = QHostAddress(loopback(0, 1));
    o.port = kPort;
    o.filePort = 0;
    // The program listens at loopback(0, 1), the address every member sends to.
    o.identity = {QStringLiteral("benchpc"), loopback(0, 1), kOwnMac, loopback(0, 255)};
    session.setOptions(o);
    if (session.open() != TQorClient::Failure::None)
        return 1;
    TfrmAO window(session);
    StartQor(session, window);
    window.show();
    QCoreApplication::processEvents();
    TQorClient &client = window.client();
    // The roster learns each member's card before the groups list them as members.
    for (int i = 0; i < memberCount; ++i) {
        const TUserCard c = memberCard(i, Generator::name(i));
        client.roster().ApplyUserCard(c, c.UserIP);
    }
    const QString big =
        makeGroup(client, QStringLiteral("BENCHGROUP0000000200"), QStringLiteral("全体员工"), memberCount);
    const QString small = makeGroup(client, QStringLiteral("BENCHGROUP0000000002"), QStringLiteral("两人小组"), 1);
    if (big.isEmpty() || small.isEmpty()) {
        std::fprintf(stderr, "bench_groups: the groups could not be stored\n");
        return 1;
    }

    // context moves to the generator thread, so functors invoked on it run there. The blocking
    // connection waits until they finish, so they may capture this function's locals by reference.
    QThread generatorThread;
    generatorThread.start();
    Generator *generator = nullptr;
    QObject context;
    context.moveToThread(&generatorThread);
    auto onGenerator = [&](const std::function<void()> &fn) {
        QMetaObject::invokeMethod(&context, fn, Qt::BlockingQueuedConnection);
    };
    // Built on the generator thread, so the engines' work runs there and not on the program's
    // thread.
    onGenerator([&] { generator = new Generator(senderCount, big); });

    // 1. Opening the window of the large group (painted, every member listed), against a group of two.
    auto openMs = [&](const QString &id, int rows) {
        QElapsedTimer t;
        t.start();
        TfrmGroupTalk *w = window.chat().OpenGroupChat(id);
        if (!w)
            return -1.0;
        bench::PaintWatch watch(w);
        waitUntil(
            [&] {
                return w->viewReady() && watch.painted() &&
                       w->findChild<QTreeWidget *>(QStringLiteral("lvGroupList"))->topLevelItemCount() == rows;
            },
            10000);
        return t.nsecsElapsed() / 1e6;
    };
    const double openSmall = openMs(small, 2);
    const double openBig = openMs(big, memberCount + 1);
    std::printf("groups.open_%d_members %.1f ms\n", memberCount, openBig);
    std::printf("groups.open_2_members %.1f ms\n", openSmall);
    // The floor of 0.1 ms keeps the ratio finite if the small group opened almost instantly.
    std::printf("groups.open_%d_members.ratio %.2f\n", memberCount, openBig / std::max(0.1, openSmall));
    std::fflush(stdout);
    TfrmGroupTalk *talk = window.chat().groupWindows().window(big);

    // 2. A member's card change from his datagram to his row, against a bare datagram.
    std::vector<double> cardMs;
    // 100 card changes cycle over the talking members, each to a new name, so the row's text marks
    // arrival. The blocking send puts the hop to the generator thread inside the time.
    for (int n = 0; n < 100; ++n) {
        const int member = n % senderCount;
        const QString name = QStringLiteral("改名%1").arg(n);
        QElapsedTimer t;
        t.start();
        onGenerator([&] { generator->sendCard(member, name); });
        while (rowText(talk, memberMac(member)) != name) {
            if (t.elapsed() > 5000) {
                std::fprintf(stderr, "bench_groups: card change %d never reached its row\n", n);
                return 1;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        cardMs.push_back(t.nsecsElapsed() / 1e6);
    }
    const double rawMs = rawDatagramMs();
    std::printf("groups.card_to_row %.3f ms\n", median(cardMs));
    std::printf("groups.card_to_row.p99 %.3f ms\n", percentile(cardMs, 0.99));
    std::printf("groups.raw_datagram %.3f ms\n", rawMs);
    if (rawMs > 0)
        std::printf("groups.card_to_row.ratio %.1f\n", median(cardMs) / rawMs);
    std::fflush(stdout);

    // 3. A flood of group messages from the talking members while the user types.
    auto *input = talk->findChild<QTextEdit *>(QStringLiteral("edtSendMsg"));
    double idleP99 = 0;
    {
        // One second of probe input with no flood gives the idle p99. The predicate that never
        // holds just runs the loop for that second.
        bench::InputProbe idle(input);
        idle.start();
        waitUntil([] { return false; }, 1000);
        idle.stop();
        idleP99 = percentile(idle.delays, 0.99);
    }
    TConversationModel *model = client.groupChat().conversation(big);
    const int stored0 = storedGroupRows(client);
    // Counts taken before the flood, so only flood messages are counted afterwards.
    const int shown0 = model->rowCount();
    bench::InputProbe busy(input);
    busy.start();
    // The longest the event loop went without a turn.
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    double longestTurnMs = 0;
    // Fires every 2 ms and records the gap since the last firing. A gap far above 2 ms means the
    // loop was blocked that long.
    QTimer turns;
    turns.setInterval(2);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestTurnMs = std::max(longestTurnMs, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
    });
    turns.start();
    const int total = rate * seconds;
    QElapsedTimer floodClock;
    floodClock.start();
    int next = 0;
    while (next < total) {
        // Sends what is due by now, round robin over the talking members.
        const int due = std::min<qint64>(total, floodClock.elapsed() * rate / 1000);
        if (due > next) {
            const int from = next, to = due;
            // Queued, not blocking, so this thread keeps pumping events. The range and pointer are
            // captured by value because the functor runs later.
            QMetaObject::invokeMethod(
                &context,
                [generator, from, to, senderCount] {
                    for (int n = from; n < to; ++n)
                        generator->sendChat(n % senderCount, n);
                },
                Qt::QueuedConnection);
            next = due;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const double floodSeconds = floodClock.nsecsElapsed() / 1e9;
    int stored = 0;
    waitUntil(
        [&] {
            stored = storedGroupRows(client) - stored0;
            // Shown rows are checked up to the model's kMaxRows cap, not the full total. After 30
            // s the wait gives up, and the shortfall appears as lost.
            return stored >= total && model->rowCount() - shown0 >= std::min(total, TConversationModel::kMaxRows);
        },
        30000);
    busy.stop();
    turns.stop();
    const int shown = model->rowCount() - shown0;
    std::printf("groups.flood_sent %d messages in %.1f s (%.0f a second)\n", total, floodSeconds, total / floodSeconds);
    std::printf("groups.flood_stored %d\n", stored);
    std::printf("groups.flood_shown %d\n", shown);
    std::printf("groups.flood_lost %d\n", total - stored);
    std::printf("groups.flood_stored.ratio %.3f\n", double(stored) / total);
    std::printf("groups.flood_input_p99 %.1f ms\n", percentile(busy.delays, 0.99));
    std::printf("groups.flood_input_max %.1f ms\n",
                busy.delays.empty() ? 0.0 : *std::max_element(busy.delays.begin(), busy.delays.end()));
    std::printf("groups.idle_input_p99 %.1f ms\n", idleP99);
    std::printf("groups.flood_longest_turn %.1f ms\n", longestTurnMs);
    // The 0.01 ms floor avoids dividing by an idle p99 of zero.
    std::printf("groups.flood_input_p99.ratio %.1f\n", percentile(busy.delays, 0.99) / std::max(0.01, idleP99));
    // Unread messages the big group still holds after the flood.
    std::printf("groups.flood_unread_left %lld\n", [&] {
        QList<TStoredMessage> rows;
        client.store().GetUnreadGroupMessages(big, rows);
        return qlonglong(rows.size());
    }());
    std::fflush(stdout);

    // The generator is deleted on its own thread, before that thread stops.
    onGenerator([&] { delete generator; });
    generatorThread.quit();
    generatorThread.wait();
    window.FormDestroy();
    return 0;
}
