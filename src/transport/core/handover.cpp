// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/core/handover.h"

namespace qor::transport {

HandOver::Push HandOver::push(EventBatch &batch)
{
    QMutexLocker lock(&m_mutex);
    // After cancel the caller's batch is still emptied, so the engine drops it instead of holding
    // it for a retry.
    if (m_cancelled) {
        batch.clear();
        return Push::Cancelled;
    }
    // With one waiting batch allowed, a second push is refused and remembered. The batch stays
    // with the engine for a later push.
    if (m_batches.size() >= kMaxWaitingBatches) {
        m_refused = true;
        return Push::Full;
    }
    const bool wasEmpty = m_batches.empty();
    m_batches.push_back(std::move(batch));
    // Clearing after the move leaves the engine's vector empty and ready to collect the next
    // events.
    batch.clear();
    return wasEmpty ? Push::QueuedWake : Push::Queued;
}

std::optional<EventBatch> HandOver::take(bool &wakeEngine)
{
    QMutexLocker lock(&m_mutex);
    wakeEngine = false;
    if (m_batches.empty())
        return std::nullopt;
    EventBatch b = std::move(m_batches.front());
    m_batches.pop_front();
    // The refusal flag is handed out once and then reset, so several refusals between takes ask
    // for a single engine wake-up.
    wakeEngine = m_refused;
    m_refused = false;
    return b;
}

void HandOver::cancel()
{
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    // Any waiting batch is dropped, so later takes return nullopt.
    m_batches.clear();
}

bool HandOver::isCancelled() const
{
    QMutexLocker lock(&m_mutex);
    return m_cancelled;
}

} // namespace qor::transport
