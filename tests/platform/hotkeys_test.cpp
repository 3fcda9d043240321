// Global hot keys against a private X server (Xvfb on a free display): a
// registered key fires when xdotool presses it, a key held by another client
// is refused, and without a display registration fails quietly.
#include "testsupport.h"

#include "platform/hotkeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace qor;
using namespace qor::platform;

namespace {

constexpr quint16 kCtrlAlt = 0x4000 | 0x8000;

// An Xvfb of this test on the first free display number from 140.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        for (int n = 140; n < 200 && m_display.isEmpty(); ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            auto server = std::make_unique<QProcess>();
            server->start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!server->waitForStarted())
                return;
            if (test::waitUntil([n] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 5000)) {
                m_display = QStringLiteral(":%1").arg(n);
                m_server = std::move(server);
            } else {
                server->kill();
                server->waitForFinished();
            }
        }
        if (!m_display.isEmpty()) {
            m_previous = qgetenv("DISPLAY");
            qputenv("DISPLAY", m_display.toLocal8Bit());
        }
    }
    ~PrivateDisplay()
    {
        if (!m_server)
            return;
        qputenv("DISPLAY", m_previous);
        m_server->terminate();
        m_server->waitForFinished(3000);
    }
    bool up() const { return m_server != nullptr; }
    bool press(const QString &keys) const
    {
        return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
    }

private:
    std::unique_ptr<QProcess> m_server;
    QString m_display;
    QByteArray m_previous;
};

TEST(HotKeys, ARegisteredKeyFiresAndAKeyHeldElsewhereIsRefused)
{
    PrivateDisplay display;
    if (!display.up() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    THotKeys keys;
    QList<int> fired;
    QObject::connect(&keys, &THotKeys::activated, [&](int id) { fired << id; });
    ASSERT_TRUE(keys.RegisterHotKey(1, kCtrlAlt | 'K'));
    ASSERT_TRUE(keys.RegisterHotKey(2, 0x2000 | 0x77)); // Shift+F8
    EXPECT_FALSE(keys.RegisterHotKey(3, 0));
    EXPECT_FALSE(keys.RegisterHotKey(4, kCtrlAlt | 0x0D)); // a key without a name here

    // Another client holding the same key: refused, its own grab untouched.
    THotKeys other;
    EXPECT_FALSE(other.RegisterHotKey(9, kCtrlAlt | 'K'));

    ASSERT_TRUE(display.press(QStringLiteral("ctrl+alt+k")));
    ASSERT_TRUE(display.press(QStringLiteral("shift+F8")));
    ASSERT_TRUE(display.press(QStringLiteral("k"))); // without the modifiers: not the hot key
    EXPECT_TRUE(test::waitUntil([&] { return fired.size() >= 2; }));
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, (QList<int>{1, 2}));

    // Released at the end, the key is free for others.
    keys.UnregisterAll();
    EXPECT_TRUE(other.RegisterHotKey(9, kCtrlAlt | 'K'));
}

TEST(HotKeys, WithoutADisplayRegistrationFailsQuietly)
{
    const QByteArray previous = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    THotKeys keys;
    EXPECT_FALSE(keys.RegisterHotKey(1, kCtrlAlt | 'K'));
    if (!previous.isEmpty())
        qputenv("DISPLAY", previous);
}

} // namespace
