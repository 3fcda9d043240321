// SPDX-License-Identifier: GPL-3.0-or-later
// qor-rendezvous under load, on loopback: QOR_BENCH_RENDEZVOUS_USERS (default
// 10000) users log in, each from a socket of its own, then heart-beat every
// 5 s (2,000 datagrams a second for 10,000) for QOR_BENCH_RENDEZVOUS_SECONDS
// (default 10). Prints the server's share of one core and its memory while
// they beat, and how long a newcomer's login takes to reach every user.
// Baselines in the same run: a plain socket loop answering the same
// heartbeats, and a plain loop sending the same number of datagrams.
// Then the worst amplification it can be made to lend: requests of every kind
// sent as if from a victim's address (bytes the victim gets / bytes sent).
#include "rendezvous/core/formcodec.h"
#include "rendezvous/core/rendezvoustexts.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "benchutil.h"

using namespace qor;

namespace {

constexpr const char *kPrefix = "rendezvous";
constexpr quint16 kServerPort = 20988;
constexpr quint16 kBaselinePort = 20989;
constexpr int kUserReceiveBuffer = 16 * 1024;
// Where the forged requests claim to come from.
constexpr quint32 kVictimIp = 0x7f000002; // 127.0.0.2

qint64 monoUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

sockaddr_in loopback(quint16 port, quint32 ip = INADDR_LOOPBACK)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(ip);
    return a;
}

QString userMac(int user)
{
    return QStringLiteral("C0%1").arg(user, 10, 16, QLatin1Char('0')).toUpper();
}

// CPU seconds (user + system) of a process so far.
double cpuSeconds(qint64 pid)
{
    FILE *f = std::fopen(QStringLiteral("/proc/%1/stat").arg(pid).toLatin1().constData(), "r");
    if (!f)
        return 0;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char *p = std::strrchr(buf, ')');
    unsigned long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return 0;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double threadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Users {
    std::vector<int> fds;
    int epoll = -1;
    QByteArray lastMatch; // the datagram await found

    bool open(int n)
    {
        epoll = epoll_create1(0);
        for (int i = 0; i < n; ++i) {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            // Small buffers: while others log in, each socket keeps a few records and the kernel
            // drops the rest, instead of every socket holding its full default buffer.
            const int rcvbuf = kUserReceiveBuffer;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
            sockaddr_in a = loopback(0);
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
                return false;
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u32 = quint32(i);
            epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
            fds.push_back(fd);
        }
        return true;
    }
    void sendTo(int user, const QByteArray &text, quint16 port)
    {
        const sockaddr_in to = loopback(port);
        sendto(fds[size_t(user)], text.constData(), size_t(text.size()), 0, reinterpret_cast<const sockaddr *>(&to),
               sizeof to);
    }
    // Waits up to timeoutMs for a datagram on user's socket that contains needle; drops the others.
    bool await(int user, QByteArrayView needle, int timeoutMs)
    {
        char buf[9000];
        const qint64 end = monoUs() + qint64(timeoutMs) * 1000;
        pollfd p{fds[size_t(user)], POLLIN, 0};
        while (monoUs() < end) {
            if (poll(&p, 1, int(std::max<qint64>(1, (end - monoUs()) / 1000))) <= 0)
                continue;
            for (;;) {
                const ssize_t got = recv(p.fd, buf, sizeof buf, 0);
                if (got < 0)
                    break;
                if (QByteArrayView(buf, got).indexOf(needle) >= 0) {
                    lastMatch = QByteArray(buf, got);
                    return true;
                }
            }
        }
        return false;
    }
    // Reads what waits on every socket; calls seen(user, datagram) for each.
    template <typename F> void drain(int timeoutMs, F seen)
    {
        std::vector<epoll_event> events(1024);
        char buf[9000];
        const int n = epoll_wait(epoll, events.data(), int(events.size()), timeoutMs);
        for (int i = 0; i < n; ++i) {
            const int user = int(events[size_t(i)].data.u32);
            for (;;) {
                const ssize_t got = recv(fds[size_t(user)], buf, sizeof buf, 0);
                if (got < 0)
                    break;
                seen(user, QByteArrayView(buf, got));
            }
        }
    }
    void drainAll()
    {
        for (int round = 0; round < 100; ++round) {
            bool any = false;
            drain(10, [&](int, QByteArrayView) { any = true; });
            if (!any)
                return;
        }
    }
};

// Beats every user once per 5 s, spread evenly, for seconds; draining answers.
void heartbeats(Users &u, quint16 port, int seconds)
{
    const int n = int(u.fds.size());
    const qint64 start = monoUs();
    const qint64 end = start + qint64(seconds) * 1000000;
    qint64 sent = 0;
    while (monoUs() < end) {
        const qint64 due = (monoUs() - start) * n / 5000000;
        for (; sent < due; ++sent) {
            const int user = int(sent % n);
            u.sendTo(user, rendezvous::HeartbeatText(userMac(user)), port);
        }
        u.drain(1, [](int, QByteArrayView) {});
    }
}

// Drains the users' sockets until the server has spent under 2% of a core for half a second.
void settle(Users &u, qint64 pid)
{
    for (int round = 0; round < 1200; ++round) {
        const double cpu0 = cpuSeconds(pid);
        const qint64 t0 = monoUs();
        while (monoUs() - t0 < 500000)
            u.drain(10, [](int, QByteArrayView) {});
        if ((cpuSeconds(pid) - cpu0) / (double(monoUs() - t0) / 1e6) < 0.02)
            return;
    }
}

// The cookie the server answers a first login with, "" when none came.
QByteArray cookieFor(Users &u, int user, const QByteArray &login)
{
    u.sendTo(user, login, kServerPort);
    if (!u.await(user, "action=cookie", 2000))
        return QByteArray();
    const auto m = rendezvous::TFormMessage::parse(u.lastMatch);
    return m ? m->bytes("cookie") : QByteArray();
}

// Requests of every kind, each sent 20 times from the victim's address (as a
// forger would, but from a real socket so what comes back can be counted);
// the worst ratio of bytes the victim receives to bytes sent.
double worstAmplification(Users &u)
{
    const int victim = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in v = loopback(0, kVictimIp);
    if (victim < 0 || bind(victim, reinterpret_cast<sockaddr *>(&v), sizeof v) != 0) {
        std::fprintf(stderr, "bench_rendezvous: cannot bind the victim's socket\n");
        return -1;
    }
    TUserCard c;
    c.UserMac = QStringLiteral("F0F0F0F0F0F0");
    c.UserName = QStringLiteral("伪造");
    c.UserGroup = QStringLiteral("部门1");
    const QString live = userMac(0);
    const QByteArray otherCookie = cookieFor(u, 0, rendezvous::LoginText(c));
    const QByteArray requests[] = {
        rendezvous::LoginText(c),
        "action=login&Mac=F0F0F0F0F0F0&Name=" + QByteArray(2700, '\x80').toPercentEncoding(),
        "action=login&Mac=F0F0F0F0F0F0",
        rendezvous::LoginText(c, "0123456789abcdef"),
        rendezvous::LoginText(c, otherCookie),
        rendezvous::HeartbeatText(live),
        rendezvous::HeartbeatText(QStringLiteral("F0F0F0F0F0F0")),
        "action=heartbeat",
        rendezvous::LogoutText(live),
        rendezvous::HoleReportText(live, QStringLiteral("10.1.1.1"), 1),
        "action=cookie",
        "action=alive",
        "x",
    };
    double worst = 0;
    char buf[9000];
    for (const QByteArray &r : requests) {
        const sockaddr_in to = loopback(kServerPort);
        qint64 sent = 0, got = 0;
        for (int i = 0; i < 20; ++i) {
            sent +=
                sendto(victim, r.constData(), size_t(r.size()), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        }
        const qint64 end = monoUs() + 300000;
        while (monoUs() < end) {
            const ssize_t n = recv(victim, buf, sizeof buf, 0);
            if (n > 0)
                got += n;
            else
                QThread::msleep(1);
        }
        worst = std::max(worst, double(got) / double(std::max<qint64>(1, sent)));
    }
    close(victim);
    u.drainAll();
    return worst;
}

// A plain loop that answers each datagram with a short one, until stop.
void baselineServer(std::atomic<bool> &stop, std::atomic<double> &cpu)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(kBaselinePort);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    timeval tv{0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const double start = threadCpuSeconds();
    char buf[9000];
    while (!stop) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t got = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (got > 0)
            sendto(fd, "action=alive", 12, 0, reinterpret_cast<sockaddr *>(&from), len);
    }
    cpu = threadCpuSeconds() - start;
    close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int users = bench::envInt("QOR_BENCH_RENDEZVOUS_USERS", 10000);
    const int seconds = bench::envInt("QOR_BENCH_RENDEZVOUS_SECONDS", 10);
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, rlim_t(users) + 256);
    setrlimit(RLIMIT_NOFILE, &lim);

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(QOR_RENDEZVOUS_BINARY),
                 {QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                  QString::number(kServerPort), QStringLiteral("--max-users"), QString::number(users + 10),
                  // Nobody beats while the others log in: no one may time out meanwhile.
                  QStringLiteral("--timeout"), QStringLiteral("3600"), QStringLiteral("-q"),
                  // Every user here shares 127.0.0.1; a limit per address would count them as one.
                  QStringLiteral("--source-rate"), QStringLiteral("1000000"), QStringLiteral("--source-bytes"),
                  QStringLiteral("1000000000")});
    if (!server.waitForStarted()) {
        std::fprintf(stderr, "bench_rendezvous: cannot start qor-rendezvous\n");
        return 1;
    }
    QThread::msleep(300);
    const qint64 pid = server.processId();

    Users u;
    if (!u.open(users + 1)) {
        std::fprintf(stderr, "bench_rendezvous: cannot open %d sockets\n", users + 1);
        return 1;
    }
    // Logins one after the other, each answered with every user so far (so
    // setting up costs the square of the users in datagrams): the next goes
    // once the newest has its own record back (read on its socket alone); the
    // rest of the answers are left to the kernel, which drops them when a
    // socket's small buffer is full.
    const qint64 loginStart = monoUs();
    int unanswered = 0;
    for (int i = 0; i < users; ++i) {
        TUserCard c;
        c.UserMac = userMac(i);
        c.UserName = QStringLiteral("用户%1").arg(i);
        c.UserIP = QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
        c.UserGroup = QStringLiteral("部门%1").arg(i % 40);
        c.UserHead = QStringLiteral("1.bmp");
        const QByteArray own = "Mac=" + c.UserMac.toLatin1() + '&';
        const QByteArray cookie = cookieFor(u, i, rendezvous::LoginText(c));
        u.sendTo(i, rendezvous::LoginText(c, cookie), kServerPort);
        unanswered += cookie.isEmpty() || !u.await(i, own, 2000);
    }
    // The server tells everyone of each login paced, after the logins themselves: let it finish.
    settle(u, pid);
    if (server.waitForFinished(0)) {
        std::fprintf(stderr, "bench_rendezvous: qor-rendezvous ended while users logged in (%s, code %d)\n",
                     server.exitStatus() == QProcess::CrashExit ? "crashed" : "exited", server.exitCode());
        return 1;
    }
    bench::printFigure(kPrefix, "login_all_s", double(monoUs() - loginStart) / 1e6, "s");
    bench::printFigure(kPrefix, "login_unanswered", unanswered, "users");

    // Heart-beating.
    const double cpu0 = cpuSeconds(pid);
    const qint64 t0 = monoUs();
    heartbeats(u, kServerPort, seconds);
    const double serverCpu = (cpuSeconds(pid) - cpu0) / (double(monoUs() - t0) / 1e6);
    bench::printFigure(kPrefix, "heartbeat_rate", double(users) / 5.0, "datagrams/s");
    bench::printFigure(kPrefix, "heartbeat_cpu", serverCpu * 100, "% of one core");
    bench::printFigure(kPrefix, "rss", bench::rssMiB(pid), "MiB");
    bench::printFigure(kPrefix, "peak_rss", bench::peakRssMiB(pid), "MiB");

    std::atomic<bool> stop{false};
    std::atomic<double> baseCpu{0};
    std::thread base(baselineServer, std::ref(stop), std::ref(baseCpu));
    QThread::msleep(100);
    const qint64 b0 = monoUs();
    heartbeats(u, kBaselinePort, seconds);
    const double baseWall = double(monoUs() - b0) / 1e6;
    stop = true;
    base.join();
    bench::printRatio(kPrefix, "heartbeat_cpu", serverCpu / std::max(1e-6, baseCpu / baseWall));

    // A newcomer among them: until every user has his record.
    u.drainAll();
    const QString newcomer = userMac(users);
    const QByteArray needle = "Mac=" + newcomer.toLatin1() + '&';
    std::vector<bool> got(size_t(users), false);
    int reached = 0;
    TUserCard c;
    c.UserMac = newcomer;
    c.UserName = QStringLiteral("新人");
    const QByteArray newcomerCookie = cookieFor(u, users, rendezvous::LoginText(c));
    const qint64 r0 = monoUs();
    u.sendTo(users, rendezvous::LoginText(c, newcomerCookie), kServerPort);
    while (reached < users && monoUs() - r0 < 10000000) {
        u.drain(50, [&](int user, QByteArrayView d) {
            if (user < users && !got[size_t(user)] && QByteArrayView(d).indexOf(needle) >= 0) {
                got[size_t(user)] = true;
                ++reached;
            }
        });
    }
    const double relayS = double(monoUs() - r0) / 1e6;
    bench::printFigure(kPrefix, "login_relay_all", relayS * 1000, "ms");
    bench::printFigure(kPrefix, "login_relay_reached", reached, "users");

    // Baseline: the same number of datagrams from one plain socket.
    u.drainAll();
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const QByteArray text = rendezvous::RelayedLoginText(rendezvous::OwnRecordText(c), QStringLiteral("127.0.0.1"), 1);
    std::fill(got.begin(), got.end(), false);
    reached = 0;
    const qint64 p0 = monoUs();
    for (int i = 0; i < users; ++i) {
        sockaddr_in to{};
        socklen_t len = sizeof to;
        getsockname(u.fds[size_t(i)], reinterpret_cast<sockaddr *>(&to), &len);
        sendto(fd, text.constData(), size_t(text.size()), 0, reinterpret_cast<sockaddr *>(&to), len);
    }
    while (reached < users && monoUs() - p0 < 10000000) {
        u.drain(50, [&](int user, QByteArrayView d) {
            if (user < users && !got[size_t(user)] && QByteArrayView(d).indexOf(needle) >= 0) {
                got[size_t(user)] = true;
                ++reached;
            }
        });
    }
    close(fd);
    bench::printRatio(kPrefix, "login_relay_all", relayS / std::max(1e-6, double(monoUs() - p0) / 1e6));

    u.drainAll();
    bench::printFigure(kPrefix, "amplification", worstAmplification(u), "x");

    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
