#include "transport/core/handover.h"

namespace qor::transport {

bool HandOver::push(EventBatch batch)
{
    QMutexLocker lock(&m_mutex);
    while (!m_cancelled && m_batches.size() >= kMaxWaitingBatches)
        m_taken.wait(&m_mutex);
    if (m_cancelled)
        return false;
    const bool wasEmpty = m_batches.empty();
    m_batches.push_back(std::move(batch));
    return wasEmpty;
}

std::optional<EventBatch> HandOver::take()
{
    QMutexLocker lock(&m_mutex);
    if (m_batches.empty())
        return std::nullopt;
    EventBatch b = std::move(m_batches.front());
    m_batches.pop_front();
    m_taken.wakeAll();
    return b;
}

void HandOver::cancel()
{
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    m_batches.clear();
    m_taken.wakeAll();
}

bool HandOver::isCancelled() const
{
    QMutexLocker lock(&m_mutex);
    return m_cancelled;
}

} // namespace qor::transport
