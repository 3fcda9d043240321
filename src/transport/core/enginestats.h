// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

namespace qor::transport {

// Figures the engine's thread publishes for observers on other threads.
struct EngineStats {
    std::atomic<qint64> datagramsReceived{0};
    std::atomic<qint64> datagramsDropped{0};
    std::atomic<qint64> duplicates{0};
    std::atomic<qint64> messagesDelivered{0};
    std::atomic<qint64> acknowledgementsSent{0};
    std::atomic<qint64> datagramsSent{0};
    std::atomic<int> reassemblyEntries{0};
    std::atomic<qint64> reassemblyBytes{0};
    std::atomic<int> awaitingAck{0};
    std::atomic<int> duplicateKeys{0};
};

} // namespace qor::transport
