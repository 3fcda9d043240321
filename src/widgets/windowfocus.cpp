// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/windowfocus.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace qor {

namespace {

// The pointers are guarded, so a window that is destroyed becomes null rather than dangling.
QList<QPointer<QWidget>> &activationOrder()
{
    static QList<QPointer<QWidget>> order; // most recent first
    return order;
}

bool candidate(const QWidget *w, const QWidget *closing)
{
    // Windows with a parent, hidden or minimised windows, and the closing window are skipped. Only
    // plain windows and dialogs qualify, so tools and pop-ups are never chosen.
    if (!w || w == closing || !w->isVisible() || w->isMinimized() || w->parentWidget())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

void trackWindowOrder()
{
    static bool tracking = false;
    // The static flag makes repeated calls connect only once; without an application object
    // nothing is tracked.
    if (tracking || !qApp)
        return;
    tracking = true;
    // Each time focus changes, the widget that owns the focused window moves to the front. Its
    // earlier entry and any destroyed entries are dropped. A null focus, as when the application
    // loses focus, leaves the order unchanged.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow *focus) {
        if (!focus)
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() != focus)
                continue;
            QList<QPointer<QWidget>> &order = activationOrder();
            order.removeIf([w](const QPointer<QWidget> &p) { return !p || p == w; });
            order.prepend(w);
            return;
        }
    });
}

void ActivateNextWindow(QWidget *window)
{
    QList<QWidget *> ordered;
    for (const QPointer<QWidget> &p : std::as_const(activationOrder()))
        if (p)
            ordered << p.data();
    // Windows never activated since tracking began follow, newest first.
    const QWidgetList all = QApplication::topLevelWidgets();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (!ordered.contains(*it))
            ordered << *it;
    // The first window that qualifies is raised and activated; the rest are ignored.
    for (QWidget *w : std::as_const(ordered)) {
        if (!candidate(w, window))
            continue;
        w->raise();
        w->activateWindow();
        return;
    }
}

} // namespace qor
