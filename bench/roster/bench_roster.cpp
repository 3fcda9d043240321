// SPDX-License-Identifier: GPL-3.0-or-later
// Roster under load: a generator host announces QOR_BENCH_USERS (default
// 2000) distinct users, each card from its own source address, to one
// qor-peer on another host; then changes one card. Prints how long after the
// last card the whole roster was in place, how long one change took to
// apply, and the peer's resident memory. Needs root (network namespaces).
//
//   bench_roster [--generate PEER_IP FIRST_USER COUNT]   (generator mode, run inside a namespace)
#include "peers/core/peerrecords.h"
#include "transport/core/datagramheader.h"
#include "transport/core/fragmenter.h"
#include "transport/core/messagebody.h"
#include "transport/core/payloadcodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <cstdio>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "benchutil.h"

using namespace qor;

namespace {

// Returns microseconds on CLOCK_MONOTONIC. That clock is shared by every process on the machine,
// and network namespaces do not change it, so a stamp printed by the generator child can be
// subtracted from one taken here. For example, 3 s and 250000 ns gives 3000250.
qint64 monoUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

QString sourceAddress(int user)
{
    return QStringLiteral("10.78.%1.%2").arg(1 + user / 250).arg(1 + user % 250);
}
QString userMac(int user)
{
    // Builds "B0" followed by the user number as ten zero-padded hex digits, in upper case. User
    // 255 gives "B000000000FF", so every user's MAC differs.
    return QStringLiteral("B0%1").arg(user, 10, 16, QLatin1Char('0')).toUpper();
}

// One type 6 message with a user's card, as one datagram.
QByteArray cardDatagram(transport::PayloadCodec &codec, int user, int status, qint32 id)
{
    TUserCard c;
    c.UserMac = userMac(user);
    c.UserName = QStringLiteral("用户%1").arg(user);
    c.UserIP = sourceAddress(user);
    c.UserHead = QString::number(user % 73);
    c.UserPCName = QStringLiteral("PC-%1").arg(user);
    c.UserGroup = QStringLiteral("部门%1").arg(user % 40);
    c.UserSign = QStringLiteral("签名 %1").arg(user);
    c.status = status;
    transport::TMessageRecords r;
    // The header carries the same name and MAC as the card, so the message reads as coming from
    // that user.
    r.header = encodeMsgHeader(buildMsgHeader(mtUserInfo, c.UserName, c.UserMac));
    r.userCard = encodeUserCard(c);
    const QByteArray body = *transport::buildBody(r);
    const QByteArray payload = *codec.encode(body, 0, 1);
    transport::TDatagramHeader h;
    h.Compressed = 1;
    h.MessageId = id;
    // Only the first fragment is returned, so the encoded card must fit in a single datagram.
    return transport::splitPayload(payload, h, false).first();
}

bool sendFrom(int fd, const QString &source, const QString &target, const QByteArray &datagram)
{
    // Reuses one unbound socket for every user. The source address is picked per packet through
    // IP_PKTINFO's ipi_spec_dst. The result is true only when sendmsg reports the whole datagram
    // as sent.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(21111);
    inet_pton(AF_INET, target.toLatin1().constData(), &to.sin_addr);
    in_pktinfo info{};
    inet_pton(AF_INET, source.toLatin1().constData(), &info.ipi_spec_dst);
    // Sized and aligned for exactly one in_pktinfo and zeroed, so ipi_ifindex stays 0 and the
    // kernel picks the interface from the route.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec iov{const_cast<char *>(datagram.constData()), size_t(datagram.size())};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    // msg_controllen must be set before CMSG_FIRSTHDR; with a shorter control length that macro
    // yields null.
    msg.msg_controllen = sizeof control;
    cmsghdr *cm = CMSG_FIRSTHDR(&msg);
    cm->cmsg_level = IPPROTO_IP;
    cm->cmsg_type = IP_PKTINFO;
    cm->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    std::memcpy(CMSG_DATA(cm), &info, sizeof info);
    return ::sendmsg(fd, &msg, 0) == datagram.size();
}

// Generator: every user's card from its own address, in bursts; prints the
// monotonic time of the last send. Then, on a line from stdin, sends one
// changed card and prints its time.
int generate(const QString &peerIp, int users)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    transport::PayloadCodec codec;
    // Message ids start at 1000 and go up by one per datagram, so the changed card gets the id
    // after the last roster card.
    qint32 id = 1000;
    for (int u = 0; u < users; ++u) {
        if (!sendFrom(fd, sourceAddress(u), peerIp, cardDatagram(codec, u, 1, id++)))
            return 1;
        // Pauses 2 ms after every 100 cards. With 2000 users that makes 20 bursts, and the pauses
        // fall before the "sent" stamp.
        if (u % 100 == 99)
            QThread::usleep(2000); // bursts, as many clients answering at once
    }
    // The parent reads the number after the last space as the moment the final card left.
    std::printf("sent %lld\n", monoUs());
    // stdout is a pipe to the parent and would otherwise stay buffered until exit.
    std::fflush(stdout);
    char line[64];
    // Blocks until the parent writes a line. End of input ends the generator without sending the
    // change.
    if (!std::fgets(line, sizeof line, stdin))
        return 0;
    // The middle user, 1000 of 2000, is resent with status 2 instead of 1, so its card really
    // differs.
    const int u = users / 2;
    const QByteArray changed = cardDatagram(codec, u, 2, id++);
    // The stamp is taken after the datagram is built, so encoding time is not part of the measured
    // change.
    const qint64 t = monoUs();
    sendFrom(fd, sourceAddress(u), peerIp, changed);
    std::printf("changed %lld\n", t);
    std::fflush(stdout);
    // Keeps the generator alive until the parent has seen the change and writes its closing line.
    std::fgets(line, sizeof line, stdin);
    return 0;
}

// Runs a command, feeds it input and waits up to 120 s. A nonzero exit is reported with the
// command's stderr, yet the trimmed stdout is still returned.
QString run(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.start(args.first(), args.mid(1));
    p.write(input);
    // Closing stdin gives the child end of input, which `ip -batch -` needs to finish.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "failed: %s\n%s", qPrintable(args.join(QLatin1Char(' '))),
                     p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Generator mode only with exactly three arguments after the program name. This is how the
    // child started below runs.
    if (args.size() == 4 && args.at(1) == QLatin1String("--generate"))
        return generate(args.at(2), args.at(3).toInt());

    const int users =
        qEnvironmentVariableIsSet("QOR_BENCH_USERS") ? qEnvironmentVariableIntValue("QOR_BENCH_USERS") : 2000;
    const QString netns = QStringLiteral(QOR_SOURCE_DIR "/scripts/netns.sh");
    // The script's "name" output is the prefix; namespaces prefix-1 (the peer) and prefix-2 (the
    // generator) are used below.
    const QString prefix = run({QStringLiteral("bash"), netns, QStringLiteral("name")});
    run({QStringLiteral("bash"), netns, QStringLiteral("up"), prefix, QStringLiteral("2")});
    QByteArray batch;
    // One `addr add` line per user, all applied by a single ip process rather than one process per
    // address.
    for (int u = 0; u < users; ++u)
        batch += "addr add " + sourceAddress(u).toLatin1() + "/16 dev eth0\n";
    run({QStringLiteral("ip"), QStringLiteral("-n"), prefix + QStringLiteral("-2"), QStringLiteral("-batch"),
         QStringLiteral("-")},
        batch);
    // Gives the peer's namespace a route to every generator source address.
    run({QStringLiteral("ip"), QStringLiteral("-n"), prefix + QStringLiteral("-1"), QStringLiteral("route"),
         QStringLiteral("add"), QStringLiteral("10.78.0.0/16"), QStringLiteral("dev"), QStringLiteral("eth0")});

    QTemporaryDir home;
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fresh temporary QOR_HOME, so the peer starts without stored state.
    env.insert(QStringLiteral("QOR_HOME"), home.path());
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral("bash"),
               {netns, QStringLiteral("exec"), prefix, QStringLiteral("1"), QStringLiteral(QOR_PEER_BINARY)});
    int online = 0;
    qint64 allInUs = 0, changedUs = 0;
    QByteArray buffer;
    // Waits up to ms for peer output and parses each complete line as a JSON event; a partial line
    // stays in buffer. allInUs is stamped the first time the count reaches users + 1 (2001 for
    // 2000 users, the peer counting itself), and changedUs at the first "changed" event.
    auto pump = [&](int ms) {
        peer.waitForReadyRead(ms);
        buffer += peer.readAllStandardOutput();
        qsizetype nl;
        while ((nl = buffer.indexOf('\n')) >= 0) {
            const QJsonObject o = QJsonDocument::fromJson(buffer.left(nl)).object();
            buffer.remove(0, nl + 1);
            const QString ev = o.value(QStringLiteral("event")).toString();
            if (ev == QLatin1String("count")) {
                online = o.value(QStringLiteral("online")).toInt();
                if (online == users + 1 && !allInUs)
                    allInUs = monoUs();
            } else if (ev == QLatin1String("changed") && !changedUs) {
                changedUs = monoUs();
            } else if (ev == QLatin1String("started")) {
                online = std::max(online, 1);
            }
        }
    };
    // Either "started" or a "count" event means the peer is up.
    while (online < 1)
        pump(1000);
    // rssMiB is scaled to KiB, so 12.5 MiB becomes 12800.
    const qint64 rssBefore = qint64(bench::rssMiB(peer.processId()) * 1024);

    QProcess gen;
    gen.start(QStringLiteral("bash"),
              {netns, QStringLiteral("exec"), prefix, QStringLiteral("2"), app.applicationFilePath(),
               QStringLiteral("--generate"), QStringLiteral("10.77.0.1"), QString::number(users)});
    // Waits up to 60 s for the generator's "sent" line.
    gen.waitForReadyRead(60000);
    const qint64 lastSent = gen.readLine().split(' ').last().trimmed().toLongLong();
    QElapsedTimer waited;
    waited.start();
    // Gives the roster up to 10 s after the sent line to fill; allInUs stays 0 if it never does.
    while (!allInUs && waited.elapsed() < 10000)
        pump(50);
    const qint64 rssAfter = qint64(bench::rssMiB(peer.processId()) * 1024);
    // Any line releases the generator's card change.
    gen.write("go\n");
    gen.waitForReadyRead(10000);
    const qint64 changeSent = gen.readLine().split(' ').last().trimmed().toLongLong();
    waited.restart();
    // The change has 5 s to show up as a "changed" event.
    while (!changedUs && waited.elapsed() < 5000)
        pump(20);
    gen.write("done\n");
    gen.waitForFinished(5000);
    peer.write("quit\n");
    peer.waitForFinished(5000);
    run({QStringLiteral("bash"), netns, QStringLiteral("down"), prefix});

    std::printf("roster.users %d count\n", users);
    // The peer's own entry is subtracted from the count.
    std::printf("roster.online_seen %d count\n", online - 1);
    if (allInUs)
        std::printf("roster.all_in_after_last_card_ms %.2f ms\n", double(allInUs - lastSent) / 1000.0);
    else
        std::printf("roster.all_in_after_last_card_ms never ms\n");
    if (changedUs)
        std::printf("roster.card_change_applied_ms %.3f ms\n", double(changedUs - changeSent) / 1000.0);
    std::printf("roster.rss_start_kib %lld KiB\n", rssBefore);
    std::printf("roster.rss_with_users_kib %lld KiB\n", rssAfter);
    if (rssBefore > 0)
        std::printf("roster.rss_with_users.ratio %.2f\n", double(rssAfter) / double(rssBefore));
    // Succeeds only if both the full roster and the change were observed.
    return allInUs && changedUs ? 0 : 1;
}
