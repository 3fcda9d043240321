// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <functional>

namespace qor::files {

// Writes all of data, going on after short writes and interruptions.
bool writeAll(int fd, const char *data, qint64 size);

// Moves the bytes of a large file body from a (non-blocking) socket to a
// file. Through a pipe with splice the bytes never reach user space, which
// halves the copying per byte; where the kernel cannot splice (a file
// system without it, a file opened for appending) it reads and writes
// through a buffer instead. One per download: the pipe is kept between
// files.
class SocketToFile {
public:
    SocketToFile() = default;
    SocketToFile(const SocketToFile &) = delete;
    SocketToFile &operator=(const SocketToFile &) = delete;
    ~SocketToFile();

    // Moves exactly `bytes`; false on a closed or broken socket, a failed
    // write, `idleMs` without data or `stop()` answering true (asked at
    // least every 25 ms). `moved` is told every step's count.
    bool move(int socket, int file, qint64 bytes, int idleMs, const std::function<bool()> &stop,
              const std::function<void(qint64)> &moved);

private:
    bool openPipe();
    // Waits for the socket to have data; false on a time-out or stop.
    bool waitReadable(int socket, qint64 &idleSince, int idleMs, const std::function<bool()> &stop);
    bool copy(int socket, int file, qint64 &bytes, int idleMs, const std::function<bool()> &stop,
              const std::function<void(qint64)> &moved);

    int m_pipe[2] = {-1, -1};
    qint64 m_pipeBytes = 0;
    bool m_noSplice = false;
};

} // namespace qor::files
