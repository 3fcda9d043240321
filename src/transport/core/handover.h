// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transport/core/udpevents.h"

#include <QMutex>
#include <deque>
#include <optional>
#include <vector>

namespace qor::transport {

using EventBatch = std::vector<TUdpEvent>;

// Carries received messages and time-outs from the engine's thread to the
// owner's in batches, in order. At most one batch waits; neither side ever
// blocks on the other. A refused engine keeps its batch and is told, through
// take(), when there is room again: the owner being slow then throttles the
// socket rather than the heap or the engine's sends and timers.
class HandOver {
public:
    enum class Push {
        Queued,     // the owner already has a wake-up coming
        QueuedWake, // the queue was empty: the owner needs a wake-up
        Full,       // batch left untouched; take() will ask for a wake-up of the engine
        Cancelled,  // batch discarded: the owner is going away
    };
    // Engine side. Moves from batch unless Full.
    Push push(EventBatch &batch);
    // Owner side: the next batch, if any. wakeEngine is set when a push was
    // refused since the last take that said so.
    std::optional<EventBatch> take(bool &wakeEngine);
    void cancel();
    bool isCancelled() const;

private:
    static constexpr size_t kMaxWaitingBatches = 1;

    mutable QMutex m_mutex;
    std::deque<EventBatch> m_batches;
    bool m_refused = false;
    bool m_cancelled = false;
};

} // namespace qor::transport
