#pragma once

#include "common/clock.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>

namespace qor::test {

// A fresh data root for one test: QOR_HOME points at a temporary folder for
// the lifetime of the object and is restored afterwards.
class TempDataRoot {
public:
    TempDataRoot();
    ~TempDataRoot();
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// A clock that only moves when told; installed as the process clock while it
// lives.
class FakeClock final : public Clock {
public:
    FakeClock();
    ~FakeClock() override;
    qint64 steadyMs() const override { return m_now.load(); }
    // Wall time moves with the steady time, from the real time at construction.
    qint64 wallMs() const override { return m_wallStart + m_now.load(); }
    void advance(qint64 ms) { m_now += ms; }

private:
    std::atomic<qint64> m_now{1'000'000};
    qint64 m_wallStart;
};

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000);

// The folder of the running test binary's build files.
QString testBinaryDir();

} // namespace qor::test

namespace qor {
class TQorClient;
}

namespace qor::test {

// Starts a session's engine on address:port (tests never listen on 0.0.0.0).
bool listen(TQorClient &session, const QHostAddress &address, quint16 port);

} // namespace qor::test
