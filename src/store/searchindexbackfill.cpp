// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/searchindexbackfill.h"

#include "store/searchindex.h"
#include "store/sqlconnection.h"
#include "store/storelog.h"

#include <chrono>

namespace qor {

namespace {

// A chunk of this many rows takes about a tenth of a second here. Between
// chunks the lock is left free for longer than the longest sleep of a waiting
// writer's busy handler, so a writer always gets in after one chunk.
constexpr int kChunkRows = 2000;
constexpr auto kPause = std::chrono::milliseconds(120);
// Failures in a row (the file busy for long, say) before giving up until the next start.
constexpr int kMaxFailures = 20;

} // namespace

void SearchIndexBackfill::start(const QString &path, const QString &password)
{
    stop();
    if (path.isEmpty())
        return;
    m_stop = false;
    m_complete = false;
    m_thread = std::thread([this, path, password] { run(path, password); });
}

void SearchIndexBackfill::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool SearchIndexBackfill::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_complete;
}

void SearchIndexBackfill::run(QString path, QString password)
{
    SqlConnection c;
    if (!c.open(path, password)) {
        qCWarning(lcStore) << "search index backfill cannot open the store:" << c.lastError();
        return;
    }
    int failures = 0;
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        lock.unlock();
        bool more = false;
        const bool ok = backfillSearchIndex(c, kChunkRows, more);
        lock.lock();
        if (ok && !more) {
            m_complete = true;
            return;
        }
        failures = ok ? 0 : failures + 1;
        if (failures >= kMaxFailures) {
            qCWarning(lcStore) << "search index backfill gave up:" << c.lastError();
            return;
        }
        m_wake.wait_for(lock, kPause, [this] { return m_stop; });
    }
}

} // namespace qor
