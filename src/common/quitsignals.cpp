// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/quitsignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor {

namespace {

// Globals because a signal handler receives only the signal number; index 1 is written by
// onSignal, index 0 read by drain.
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int number)
{
    // send may change errno, and restoring it hides the handler from the code it interrupted.
    const int saved = errno;
    const unsigned char c = static_cast<unsigned char>(number);
    // Non-blocking, so a full buffer drops the byte instead of stalling the handler; MSG_NOSIGNAL
    // avoids SIGPIPE if the other end is closed.
    [[maybe_unused]] const ssize_t n = ::send(g_pipe[1], &c, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = saved;
}

} // namespace

TQuitSignals::TQuitSignals(QObject *parent) : QObject(parent)
{
    // A second instance finds the pair open and keeps m_notifier null, so installed() is false for
    // it.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TQuitSignals::drain);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &sa, nullptr);
}

TQuitSignals::~TQuitSignals()
{
    if (!m_notifier)
        return;
    // Default handlers come back before the pair closes, so later signals no longer reach
    // onSignal.
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
        ::sigaction(s, &sa, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TQuitSignals::drain()
{
    // Every byte is read, or the notifier fires again on each loop turn.
    unsigned char buf[64];
    ssize_t n;
    while ((n = ::recv(g_pipe[0], buf, sizeof buf, MSG_DONTWAIT)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit received(buf[i]);
}

} // namespace qor
