#pragma once

#include "transport/core/udpevents.h"

#include <QMutex>
#include <QWaitCondition>
#include <deque>
#include <optional>
#include <vector>

namespace qor::transport {

using EventBatch = std::vector<TUdpEvent>;

// Carries received messages and time-outs from the engine's thread to the
// owner's in batches, in order. The engine blocks while a batch is still
// waiting to be taken, so memory stays bounded when the owner is slow and a
// slow owner throttles the socket rather than the heap. cancel() releases a
// blocked engine for good (the owner is going away).
class HandOver {
public:
    // Engine side. Returns true when the queue was empty, i.e. the owner
    // needs a wake-up; false also when cancelled (the batch is discarded).
    bool push(EventBatch batch);
    // Owner side: the next batch, if any.
    std::optional<EventBatch> take();
    void cancel();
    bool isCancelled() const;

private:
    static constexpr size_t kMaxWaitingBatches = 1;

    mutable QMutex m_mutex;
    QWaitCondition m_taken;
    std::deque<EventBatch> m_batches;
    bool m_cancelled = false;
};

} // namespace qor::transport
