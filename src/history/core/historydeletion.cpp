// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/core/historydeletion.h"

#include "store/dmoperate.h"

#include <QLoggingCategory>

namespace qor {

namespace {
Q_LOGGING_CATEGORY(lcDeletion, "qor.history")
} // namespace

namespace history {

// Keeps its connection open between deletions (opening one costs a key
// derivation). Lives on THistoryDeletion's thread.
class DeletionWorker : public QObject {
public:
    // Opens the connection unless it is open on path; false when it cannot.
    bool openOn(const QString &path, const QString &password)
    {
        if (m_path == path && m_conn.isOpen())
            return true;
        m_path.clear();
        if (!m_conn.open(path, password)) {
            qCWarning(lcDeletion) << "no connection for deleting:" << m_conn.lastError();
            return false;
        }
        m_path = path;
        // The commit would otherwise copy every changed page into the file
        // before the end is reported; that is done after it (below).
        return m_conn.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    }

    void run(const QString &path, const QString &password, const QList<int> &userIds, const QList<int> &groupIds,
             const std::shared_ptr<std::atomic<bool>> &cancel, THistoryDeletion *owner)
    {
        if (!openOn(path, password)) {
            report(owner, false);
            return;
        }
        const int total = int(userIds.size() + groupIds.size());
        const bool ok = DeleteMessageRows(m_conn, userIds, groupIds, [&](int done) {
            QMetaObject::invokeMethod(owner, [owner, done, total] { emit owner->progress(done, total); });
            return !cancel->load();
        });
        report(owner, ok);
        if (ok)
            m_conn.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    }

private:
    static void report(THistoryDeletion *owner, bool ok)
    {
        QMetaObject::invokeMethod(owner, [owner, ok] { emit owner->finished(ok); });
    }

    SqlConnection m_conn;
    QString m_path;
};

} // namespace history

THistoryDeletion::THistoryDeletion(TDMOperate &store, QObject *parent)
    : QObject(parent), m_dm(store), m_worker(new history::DeletionWorker)
{
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(this, &THistoryDeletion::finished, this, [this] { m_running = false; });
    m_thread.setObjectName(QStringLiteral("history-delete"));
    m_thread.start();
}

THistoryDeletion::~THistoryDeletion()
{
    // A running deletion is rolled back rather than waited for.
    if (m_cancel)
        m_cancel->store(true);
    m_thread.quit();
    m_thread.wait();
}

void THistoryDeletion::prepare()
{
    const auto [path, password] = m_dm.connectionTarget();
    if (!path.isEmpty())
        QMetaObject::invokeMethod(m_worker, [w = m_worker, path, password] { w->openOn(path, password); });
}

bool THistoryDeletion::start(const QList<int> &userIds, const QList<int> &groupIds)
{
    const auto [path, password] = m_dm.connectionTarget();
    if (m_running || path.isEmpty())
        return false;
    m_running = true;
    m_total = int(userIds.size() + groupIds.size());
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, path, password, userIds, groupIds, c = m_cancel, this] {
        w->run(path, password, userIds, groupIds, c, this);
    });
    emit progress(0, m_total);
    return true;
}

void THistoryDeletion::cancel()
{
    if (m_running && m_cancel)
        m_cancel->store(true);
}

} // namespace qor
