// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/socketmove.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace qor::files {

namespace {
// The pipe capacity asked for and the copy buffer are both 1 MiB; 25 ms is the longest a wait goes
// without checking stop().
constexpr int kPipeBytes = 1 << 20;
constexpr qint64 kCopyBlock = 1 << 20;
constexpr int kStopCheckMs = 25;
} // namespace

// Loops over short writes: for a size of 10 and a write of 4, the next call writes the remaining
// 6. EINTR is retried; a zero or failed write gives false.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

SocketToFile::~SocketToFile()
{
    for (int fd : m_pipe)
        if (fd >= 0)
            ::close(fd);
}

// The pipe is made once and reused by later moves; after a failure both ends are reset to -1, so
// the next call tries again.
bool SocketToFile::openPipe()
{
    if (m_pipe[0] >= 0)
        return true;
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return false;
    }
    // The default 64 KiB pipe would cut every step to 16 pages; the system
    // may refuse more, then the pipe stays as it is.
    const int size = ::fcntl(m_pipe[1], F_SETPIPE_SZ, kPipeBytes);
    // F_SETPIPE_SZ returns the capacity it set; when it is refused, the current capacity is read
    // instead, and 64 KiB is assumed if even that fails.
    m_pipeBytes = size > 0 ? size : ::fcntl(m_pipe[1], F_GETPIPE_SZ);
    if (m_pipeBytes <= 0)
        m_pipeBytes = 64 * 1024;
    return true;
}

// idleSince is shared with the caller, which resets it to -1 after each piece of data, so the idle
// limit counts from the last data. False on stop, on idleMs without data, or on a poll error.
bool SocketToFile::waitReadable(int socket, qint64 &idleSince, int idleMs, const std::function<bool()> &stop)
{
    auto now = [] {
        return qint64(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    if (idleSince < 0)
        idleSince = now();
    for (;;) {
        if (stop())
            return false;
        if (now() - idleSince >= idleMs)
            return false;
        pollfd p{socket, POLLIN, 0};
        const int r = ::poll(&p, 1, kStopCheckMs);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

// The copy fallback reads into a 1 MiB buffer. bytes is taken by reference, so the caller learns
// how much is left. A read of 0 means the peer closed early.
bool SocketToFile::copy(int socket, int file, qint64 &bytes, int idleMs, const std::function<bool()> &stop,
                        const std::function<void(qint64)> &moved)
{
    auto buffer = std::make_unique<char[]>(kCopyBlock);
    qint64 idleSince = -1;
    while (bytes > 0) {
        const ssize_t got = ::read(socket, buffer.get(), size_t(qMin(bytes, kCopyBlock)));
        if (got == 0)
            return false;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitReadable(socket, idleSince, idleMs, stop))
                continue;
            return false;
        }
        idleSince = -1;
        if (!writeAll(file, buffer.get(), got))
            return false;
        bytes -= got;
        moved(got);
    }
    return true;
}

// Moves bytes from the socket through the pipe into the file without passing them through this
// process, at most one pipe capacity per step.
bool SocketToFile::move(int socket, int file, qint64 bytes, int idleMs, const std::function<bool()> &stop,
                        const std::function<void(qint64)> &moved)
{
    if (m_noSplice || !openPipe())
        return copy(socket, file, bytes, idleMs, stop, moved);
    qint64 idleSince = -1;
    while (bytes > 0) {
        const ssize_t got = ::splice(socket, nullptr, m_pipe[1], nullptr, size_t(qMin(bytes, m_pipeBytes)),
                                     SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (got == 0)
            return false; // the peer closed before the file was whole
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!waitReadable(socket, idleSince, idleMs, stop))
                    return false;
                continue;
            }
            // The socket or the system takes no splice: this is remembered for later moves, and
            // the rest goes by copy.
            if (errno == EINVAL || errno == ENOSYS) {
                m_noSplice = true;
                return copy(socket, file, bytes, idleMs, stop, moved);
            }
            return false;
        }
        idleSince = -1;
        // The pipe is emptied before the next read, so it never holds more
        // than one step and never blocks the socket side.
        qint64 inPipe = got;
        while (inPipe > 0) {
            const ssize_t put = ::splice(m_pipe[0], nullptr, file, nullptr, size_t(inPipe), SPLICE_F_MOVE);
            if (put < 0 && errno == EINTR)
                continue;
            // Data already sits in the pipe, so it is drained by copy first, and only then is the
            // rest read from the socket. copy reports those bytes through moved.
            if (put < 0 && (errno == EINVAL || errno == ENOSYS)) {
                // This file takes no splice: what the pipe holds goes by copy.
                m_noSplice = true;
                qint64 left = inPipe;
                if (!copy(m_pipe[0], file, left, idleMs, stop, moved))
                    return false;
                bytes -= inPipe;
                return copy(socket, file, bytes, idleMs, stop, moved);
            }
            if (put <= 0)
                return false;
            inPipe -= put;
            // bytes counts only what reached the file, so the next read from the socket never asks
            // for more than is still due.
            bytes -= put;
            moved(put);
        }
    }
    return true;
}

} // namespace qor::files
