// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/clock.h"

#include <QByteArray>
#include <QColor>
#include <QHostAddress>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>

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

// Writes bytes to path (replacing it, making its folders), executable for
// its owner when asked. A failure fails the running test; false then.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false);
// The whole file; "<missing>" when it cannot be read.
QByteArray readFile(const QString &path);

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000);

// The folder of the running test binary's build files.
QString testBinaryDir();

// A PNG file of one colour.
QByteArray pngBytes(int width, int height, const QColor &colour = Qt::red);

} // namespace qor::test

namespace qor {
class TQorClient;
}

namespace qor::test {

// Starts a session's engine on address:port (tests never listen on 0.0.0.0).
bool listen(TQorClient &session, const QHostAddress &address, quint16 port);

} // namespace qor::test

namespace qor {
class TDMOperate;
}

namespace qor::test {

// Prepares the data folder of the current data root and opens a fresh,
// upgraded store in it on dm; resets the settings record.
bool openFreshStore(TDMOperate &dm);

// A session on dm (opened by the caller) with the identity "mypc" at
// 10.0.0.1 under key mac, roster not yet loaded; what it sends is dropped.
std::unique_ptr<TQorClient> quietSession(TDMOperate &dm, const QString &mac);

} // namespace qor::test
