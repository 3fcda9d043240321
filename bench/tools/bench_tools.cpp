// SPDX-License-Identifier: GPL-3.0-or-later
// From the screenshot hot key to the capture overlay on the screen, on a
// private 1920 x 1080 X server (goal under 150 ms): xdotool presses the key,
// the grab fires, the desktop is grabbed and darkened and the overlay is
// exposed. Baseline in the same run: the key press reaching the program alone.
// Runs QOR_BENCH_TOOLS_RUNS times (default 20).
#include "benchutil.h"

#include "capture/ui/copyscreen.h"
#include "platform/hotkeys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <vector>

using namespace qor;

namespace {

constexpr quint16 kCtrlAltA = 0x4000 | 0x8000 | 'A';

// Starts Xvfb on the first free display from 150; empty when none starts.
QString startDisplay(QProcess &server)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    for (int n = 150; n < 200 && !xvfb.isEmpty(); ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        server.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        server.waitForStarted();
        for (int i = 0; i < 100 && server.state() == QProcess::Running; ++i) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                return QStringLiteral(":%1").arg(n);
            QThread::msleep(50);
        }
        server.kill();
        server.waitForFinished();
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QProcess server;
    const QString display = startDisplay(server);
    if (display.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        std::fprintf(stderr, "bench_tools needs Xvfb and xdotool\n");
        return 1;
    }
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    {
        QApplication app(argc, argv);
        platform::THotKeys keys;
        if (!keys.RegisterHotKey(1, kCtrlAltA)) {
            std::fprintf(stderr, "the hot key could not be registered\n");
            status = 1;
        } else {
            const int runs = bench::envInt("QOR_BENCH_TOOLS_RUNS", 20);
            std::vector<double> overlay, keyOnly;
            for (int i = 0; i < runs * 2; ++i) {
                const bool withOverlay = i % 2 == 0;
                QElapsedTimer clock;
                bool fired = false;
                const auto conn = QObject::connect(&keys, &platform::THotKeys::activated, [&] {
                    fired = true;
                    if (withOverlay)
                        TCopyScreenForm::start(nullptr, QStringLiteral("BENCH"), {});
                });
                clock.start();
                // Each press waits for the previous xdotool to have released
                // its keys: a release of Alt from the last press landing
                // between this press's Alt and A would make A a key without
                // the hot key's modifiers.
                QProcess xdotool;
                xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+a")});
                const auto shown = [&] {
                    TCopyScreenForm *f = TCopyScreenForm::current();
                    return withOverlay ? f && f->isVisible() && f->windowHandle() && f->windowHandle()->isExposed()
                                       : fired;
                };
                while (!shown() && clock.elapsed() < 5000)
                    app.processEvents(QEventLoop::AllEvents, 5);
                (withOverlay ? overlay : keyOnly).push_back(double(clock.nsecsElapsed()) / 1e6);
                if (!shown())
                    std::fprintf(stderr, "press %d (%s): nothing within 5 s\n", i, withOverlay ? "overlay" : "key");
                xdotool.waitForFinished(5000);
                QObject::disconnect(conn);
                if (TCopyScreenForm *f = TCopyScreenForm::current())
                    f->close();
                for (int k = 0; k < 10; ++k)
                    app.processEvents(QEventLoop::AllEvents, 5);
            }
            const double median = bench::median(overlay);
            const double base = bench::median(keyOnly);
            bench::printFigure("tools", "hotkey_to_overlay_1920x1080_median", median, "ms");
            bench::printFigure("tools", "hotkey_to_overlay_1920x1080_p90", bench::percentile(overlay, 0.9), "ms");
            bench::printFigure("tools", "hotkey_only_median", base, "ms");
            if (base > 0)
                bench::printRatio("tools", "hotkey_to_overlay_1920x1080_median", median / base);
        }
    }
    server.terminate();
    server.waitForFinished(3000);
    return status;
}
