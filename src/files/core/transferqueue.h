// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace qor::files {

// One entry handed from the network reader to the disk writer.
struct Piece {
    enum Kind { File, FileContinue, FileEmpty, Folder, Over };
    Kind kind = Over;
    QString name; // as on the wire
    QByteArray data;
    bool last = false; // the file is complete with this piece
    // Bytes of the same file that follow data and are still in the socket:
    // the writer moves them from the socket to the file itself (no copy
    // through user space) and then calls resume with the outcome.
    qint64 fromSocket = 0;
    int socket = -1;
    std::function<void(bool)> resume;
};

// The hand-over between reader and writer. Bounded in bytes, so a fast
// network in front of a slow disk stalls the reader (and with it TCP)
// instead of filling memory. close() abandons it: waiting sides wake up and
// every later push or pop fails.
class TransferQueue {
public:
    explicit TransferQueue(qint64 maxBytes) : m_maxBytes(maxBytes) {}

    // Blocks while the queue is over its budget; false once closed.
    bool push(Piece piece);
    // Blocks until an entry is there; nullopt once closed.
    std::optional<Piece> pop();
    void close();
    bool isClosed();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece> m_items;
    qint64 m_bytes = 0;
    const qint64 m_maxBytes;
    bool m_closed = false;
};

} // namespace qor::files
