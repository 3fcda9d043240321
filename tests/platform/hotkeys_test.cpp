// SPDX-License-Identifier: GPL-3.0-or-later
// Global hot keys against a private X server (Xvfb on a free display): a
// registered key fires when xdotool presses it, a key held by another client
// is refused, and without a display registration fails quietly.
#include "privatedisplay.h"
#include "testsupport.h"

#include "platform/hotkeys.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::platform;

namespace {

constexpr quint16 kCtrlAlt = 0x4000 | 0x8000;

TEST(HotKeys, ARegisteredKeyFiresAndAKeyHeldElsewhereIsRefused)
{
    test::PrivateDisplay display;
    if (!display.up())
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
