// SPDX-License-Identifier: GPL-3.0-or-later
#include "rawudp.h"

#include "benchutil.h"

#include <QElapsedTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rawudp {

using qor::bench::median;

namespace {
sockaddr_in addr(const char *ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// Returns false on a timeout or a poll error. The 65,536-byte read needs buf to be at least that
// large, and every caller allocates exactly that.
bool recvWait(int fd, char *buf, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    return recv(fd, buf, 65536, 0) >= 0;
}
} // namespace

int openBound(const char *ip, uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int big = 4 * 1024 * 1024;
    // Large buffers make a flood less likely to overflow the receive queue; the kernel may cap the
    // size it grants.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    const sockaddr_in a = addr(ip, port);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void sendTo(int fd, const QByteArray &d, const char *ip, uint16_t port)
{
    const sockaddr_in a = addr(ip, port);
    sendto(fd, d.constData(), size_t(d.size()), 0, reinterpret_cast<const sockaddr *>(&a), sizeof a);
}

// Tries up to 100 random ports and returns the first one that both loopback addresses can bind,
// closing the test sockets again; it returns 0 if all 100 attempts fail.
uint16_t freePort()
{
    std::mt19937 rng(std::random_device{}());
    for (int i = 0; i < 100; ++i) {
        // rng() % 40000 gives 0 to 39,999, so the candidate ports run from 20,000 to 59,999.
        const uint16_t p = uint16_t(20000 + rng() % 40000);
        const int a = openBound("127.0.0.2", p), b = openBound("127.0.0.3", p);
        if (a >= 0)
            close(a);
        if (b >= 0)
            close(b);
        if (a >= 0 && b >= 0)
            return p;
    }
    return 0;
}

double datagramRate(int count, int size)
{
    const uint16_t port = freePort();
    const int tx = openBound("127.0.0.2", port), rx = openBound("127.0.0.3", port);
    std::atomic<bool> done{false};
    int got = 0;
    QElapsedTimer t;
    qint64 lastNs = 0, firstNs = -1;
    // The receiver stamps the first and last arrivals. It waits in 1 s slices while the sender
    // runs, and once the sender is done, 200 ms of silence ends it.
    std::thread receiver([&] {
        std::vector<char> buf(65536);
        while (true) {
            if (!recvWait(rx, buf.data(), done ? 200 : 1000)) {
                if (done)
                    break;
                continue;
            }
            if (firstNs < 0)
                firstNs = t.nsecsElapsed();
            lastNs = t.nsecsElapsed();
            ++got;
        }
    });
    const QByteArray d(size, 'x');
    t.start();
    for (int i = 0; i < count; ++i)
        sendTo(tx, d, "127.0.0.3", port);
    done = true;
    receiver.join();
    close(tx);
    close(rx);
    // Counts intervals, not datagrams: got arrivals span got - 1 gaps. For example, 1,001 arrivals
    // over 0.25 s give 4,000 datagrams a second.
    return got > 1 ? (got - 1) / ((lastNs - firstNs) / 1e9) : 0;
}

double roundTripMedianMs(int rounds, int size)
{
    const uint16_t port = freePort();
    const int a = openBound("127.0.0.2", port), b = openBound("127.0.0.3", port);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        std::vector<char> buf(65536);
        while (!stop) {
            if (recvWait(b, buf.data(), 100))
                sendTo(b, QByteArray(size, 'y'), "127.0.0.2", port);
        }
    });
    std::vector<double> ms;
    std::vector<char> buf(65536);
    const QByteArray d(size, 'x');
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        sendTo(a, d, "127.0.0.3", port);
        // A round with no answer within 1 s is left out of the median.
        if (recvWait(a, buf.data(), 1000))
            ms.push_back(t.nsecsElapsed() / 1e6);
    }
    stop = true;
    echo.join();
    close(a);
    close(b);
    return median(ms);
}

double burstMedianMs(int rounds, int count, int size)
{
    const uint16_t port = freePort();
    const int tx = openBound("127.0.0.2", port), rx = openBound("127.0.0.3", port);
    std::vector<double> ms;
    std::vector<char> buf(65536);
    const QByteArray d(size, 'x');
    for (int r = 0; r < rounds; ++r) {
        // Each round starts a fresh receiver thread, and the clock starts only after that thread
        // has signalled ready, so thread start-up is not timed. A round in which any datagram
        // fails to arrive within its 1 s wait is left out.
        std::atomic<bool> ready{false};
        QElapsedTimer t;
        std::thread receiver([&] {
            ready = true;
            int got = 0;
            while (got < count && recvWait(rx, buf.data(), 1000))
                ++got;
            if (got == count)
                ms.push_back(t.nsecsElapsed() / 1e6);
        });
        while (!ready)
            std::this_thread::yield();
        t.start();
        for (int i = 0; i < count; ++i)
            sendTo(tx, d, "127.0.0.3", port);
        receiver.join();
    }
    close(tx);
    close(rx);
    return median(ms);
}

} // namespace rawudp
