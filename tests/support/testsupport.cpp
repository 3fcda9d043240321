// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

namespace qor::test {

// Small utilities for tests: file writes that fail the running test, a temporary QOR_HOME, a fake
// clock installed through setClock, a wait that pumps events, and an in-memory PNG.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as a failure.
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    f.close();
    // The execute bit is added after closing, and only when the write succeeded.
    ok = ok && (!executable || f.setPermissions(f.permissions() | QFile::ExeOwner));
    if (!ok)
        ADD_FAILURE() << "cannot write " << qPrintable(path);
    return ok;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TempDataRoot::TempDataRoot()
{
    // Unset and set-but-empty are told apart, so a variable that was unset is unset again
    // afterwards.
    m_hadPrevious = qEnvironmentVariableIsSet("QOR_HOME");
    m_previous = qgetenv("QOR_HOME");
    qputenv("QOR_HOME", m_dir.path().toLocal8Bit());
}

TempDataRoot::~TempDataRoot()
{
    if (m_hadPrevious)
        qputenv("QOR_HOME", m_previous);
    else
        qunsetenv("QOR_HOME");
}

// m_now is initialised first, so wallMs starts at real time: with m_now at 1,000,000 and real time
// T, m_wallStart is T−1,000,000 and wallMs() is T.
FakeClock::FakeClock() : m_wallStart(QDateTime::currentMSecsSinceEpoch() - m_now.load())
{
    setClock(this);
}
FakeClock::~FakeClock()
{
    setClock(nullptr);
}

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // One last check after the deadline, so a condition that turns true just at the end still
        // counts.
        if (deadline.hasExpired())
            return pred();
        // Events are handled for up to 10 ms, then a 1 ms sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QString testBinaryDir()
{
    const QString env = qEnvironmentVariable("QOR_TEST_BINARY_DIR");
    // QOR_TEST_BINARY_DIR overrides the folder of the running executable.
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

QByteArray pngBytes(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace qor::test
