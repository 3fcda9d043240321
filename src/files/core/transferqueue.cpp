// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/transferqueue.h"

namespace qor::files {

bool TransferQueue::push(Piece piece)
{
    std::unique_lock l(m_mutex);
    // The size is taken here because the move below empties piece.data.
    const qint64 size = piece.data.size();
    // One piece larger than the budget still passes when the queue is empty.
    m_changed.wait(l, [&] { return m_closed || m_items.empty() || m_bytes + size <= m_maxBytes; });
    if (m_closed)
        return false;
    m_bytes += size;
    m_items.push_back(std::move(piece));
    // Wakes a pop waiting for an entry; pushers that wake recheck the budget.
    m_changed.notify_all();
    return true;
}

std::optional<Piece> TransferQueue::pop()
{
    std::unique_lock l(m_mutex);
    // close() clears the items, so once it has run pop returns nullopt even if pieces had been
    // queued.
    m_changed.wait(l, [&] { return m_closed || !m_items.empty(); });
    if (m_closed)
        return std::nullopt;
    Piece p = std::move(m_items.front());
    m_items.pop_front();
    m_bytes -= p.data.size();
    // Frees budget for blocked pushers. With a 64 KiB budget and 60 KiB queued, a 16 KiB push
    // waits; popping a 16 KiB piece drops the total to 44 KiB, and 44 + 16 ≤ 64 lets it through.
    m_changed.notify_all();
    return p;
}

void TransferQueue::close()
{
    std::lock_guard l(m_mutex);
    m_closed = true;
    m_items.clear();
    m_bytes = 0;
    m_changed.notify_all();
}

bool TransferQueue::isClosed()
{
    std::lock_guard l(m_mutex);
    return m_closed;
}

} // namespace qor::files
