// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qor {

// Indexes the older rows on its own thread and connection, a chunk per
// transaction, so writers of new messages wait a fraction of a second at most.
// It ends when nothing is left; a stop (or the destructor) ends it after the
// running chunk, and the next start resumes at the recorded position.
class SearchIndexBackfill {
public:
    SearchIndexBackfill() = default;
    ~SearchIndexBackfill() { stop(); }
    SearchIndexBackfill(const SearchIndexBackfill &) = delete;
    SearchIndexBackfill &operator=(const SearchIndexBackfill &) = delete;

    void start(const QString &path, const QString &password);
    void stop();
    // Blocks until the run has ended by itself; true when the index is complete.
    bool wait();

private:
    void run(QString path, QString password);

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false; // under m_mutex
    std::atomic<bool> m_complete{false};
};

} // namespace qor
