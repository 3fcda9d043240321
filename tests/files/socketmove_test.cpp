// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/socketmove.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using qor::files::SocketToFile;

namespace {

// Both ends are connected; only fd[0], the end the mover reads, is made non-blocking, so its reads
// return at once when the socket is empty and the mover must do its own waiting.
struct Pair {
    Pair()
    {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0);
        ::fcntl(fd[0], F_SETFL, ::fcntl(fd[0], F_GETFL) | O_NONBLOCK);
    }
    ~Pair()
    {
        // An end set to -1 has already been closed, so the destructor skips it and never closes it
        // twice.
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
    // Setting -1 after closing keeps the destructor from closing this end a second time.
    void closeSender() { ::close(fd[1]), fd[1] = -1; }
    int fd[2] = {-1, -1};
};

// Gives reproducible bytes that also shift with each 4096-byte block, so a dropped, repeated or
// misplaced chunk shows in the comparison; for example, i = 1 gives 131 and i = 2 gives 262 % 251
// = 11.
QByteArray pattern(qsizetype n)
{
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 131 + i / 4096) % 251);
    return b;
}

} // namespace

TEST(SocketToFile, MovesExactlyTheBodyIntoPlainAndAppendingFiles)
{
    // An appending file takes no splice: the same bytes go by copy. What
    // follows the body stays in the socket for the next head.
    const QByteArray body = pattern(3 * 1024 * 1024 + 17);
    // These bytes follow the body on the socket and must be left unread, which shows the mover
    // stops at exactly body.size().
    const QByteArray next = "NEXT-HEAD";
    for (const bool append : {false, true}) {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("out.bin"));
        const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0), 0600);
        ASSERT_GE(file, 0);
        Pair p;
        // The 3 MiB body is written from its own thread, and the loop below retries short writes
        // until each slice has gone out.
        std::thread sender([&] {
            // In slices with pauses, so the mover waits for data in between.
            for (qsizetype at = 0; at < body.size(); at += 200 * 1024) {
                const QByteArray slice = body.mid(at, 200 * 1024);
                for (qsizetype done = 0; done < slice.size();) {
                    const ssize_t n = ::write(p.fd[1], slice.constData() + done, size_t(slice.size() - done));
                    if (n > 0)
                        done += n;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            (void)!::write(p.fd[1], next.constData(), size_t(next.size()));
        });
        SocketToFile mover;
        qint64 moved = 0;
        // The stop check always returns false, so this run can end only by finishing or by timing
        // out; the callback adds up every reported count.
        const bool ok = mover.move(
            p.fd[0], file, body.size(), 5000, [] { return false; }, [&](qint64 n) { moved += n; });
        sender.join();
        ::close(file);
        EXPECT_TRUE(ok) << append;
        EXPECT_EQ(moved, body.size()) << append;
        QFile f(dir.filePath("out.bin"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == body) << append;
        char rest[32] = {};
        // fd[0] is non-blocking, so this read returns only what is still queued: exactly the 9
        // bytes of next if the mover took nothing past the body.
        EXPECT_EQ(::read(p.fd[0], rest, sizeof rest), next.size());
        EXPECT_EQ(QByteArray(rest), next);
    }
}

// Each run asks for 1 MiB but sends only 100 KiB, so every way of ending gives false while still
// reporting the bytes already moved.
TEST(SocketToFile, EndsOnCloseSilenceAndStop)
{
    enum End { Closed, Silent, Stopped };
    for (const End end : {Closed, Silent, Stopped}) {
        QTemporaryDir dir;
        const int file =
            ::open(QFile::encodeName(dir.filePath("out.bin")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        Pair p;
        const QByteArray part = pattern(100 * 1024);
        // The whole 100 KiB must go in with this single write before the mover starts.
        ASSERT_EQ(::write(p.fd[1], part.constData(), size_t(part.size())), part.size());
        if (end == Closed)
            p.closeSender();
        std::atomic<bool> stop = false;
        // Only the Stopped case raises the flag, after 50 ms; in the other cases the thread
        // returns at once.
        std::thread stopper([&] {
            if (end == Stopped) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                stop = true;
            }
        });
        SocketToFile mover;
        qint64 moved = 0;
        // Silent gets a 200 timeout so that silence ends it, while the other cases get 60000 so
        // only the close or the stop can end them.
        const bool ok = mover.move(
            p.fd[0], file, 1 << 20, end == Silent ? 200 : 60000, [&] { return stop.load(); },
            [&](qint64 n) { moved += n; });
        stopper.join();
        ::close(file);
        EXPECT_FALSE(ok) << end;
        EXPECT_EQ(moved, part.size()) << end;
    }
}
