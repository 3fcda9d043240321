// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

namespace qor {

class TDMOperate;

namespace history {
class DeletionWorker;
}

// Deletes rows of both logs, fixed by identifier when asked, in one
// transaction on a connection and a thread of its own: the window keeps
// handling input meanwhile, and rows read or stored meanwhile are not
// touched. Reads on the main connection see the rows until the commit.
// Lives on the main thread; the deleting runs on its own.
class THistoryDeletion : public QObject {
    Q_OBJECT
public:
    explicit THistoryDeletion(TDMOperate &store, QObject *parent = nullptr);
    ~THistoryDeletion() override;

    // Opens the connection ahead on the worker's thread (a key derivation),
    // so a deletion asked for later starts at once.
    void prepare();
    // False while one runs or when the store is not open.
    bool start(const QList<int> &userIds, const QList<int> &groupIds);
    // Rolls the running deletion back; finished(false) follows.
    void cancel();
    bool running() const { return m_running; }
    int total() const { return m_total; }

signals:
    void progress(int done, int total);
    // ok false: nothing was deleted (failed or cancelled).
    void finished(bool ok);

private:
    TDMOperate &m_dm;
    QThread m_thread;
    history::DeletionWorker *m_worker;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_running = false;
    int m_total = 0;
};

} // namespace qor
