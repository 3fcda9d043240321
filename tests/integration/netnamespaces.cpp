// SPDX-License-Identifier: GPL-3.0-or-later
#include "netnamespaces.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace qor::test {

namespace {
// The path is fixed at build time from QOR_SOURCE_DIR, so the script is always taken from the
// source tree.
QString script()
{
    return QStringLiteral(QOR_SOURCE_DIR "/scripts/netns.sh");
}

// Runs netns.sh under bash with args. Any input is written to the script's stdin, which is then
// closed, so a script that reads stdin until end (as `nft -f -` does) can finish. stdout and
// stderr are joined and trimmed into out. The result is true only for a normal exit with code 0.
bool runScript(const QStringList &args, QString *out = nullptr, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{script()} + args);
    if (!p.waitForStarted())
        return false;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

// Checks run in order: root, an ip binary, the "name" step, then "up". The first one that fails
// stores its reason in m_unavailable and leaves m_prefix empty, so callers skip and the destructor
// does nothing.
NetNamespaces::NetNamespaces(int hosts)
{
    if (geteuid() != 0) {
        m_unavailable = QStringLiteral("not root");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty() &&
        !QFile::exists(QStringLiteral("/usr/sbin/ip")) && !QFile::exists(QStringLiteral("/sbin/ip"))) {
        m_unavailable = QStringLiteral("no ip command");
        return;
    }
    QString prefix;
    // An empty name counts as failure, since name(host) would otherwise yield just "-1".
    if (!runScript({QStringLiteral("name")}, &prefix) || prefix.isEmpty()) {
        m_unavailable = QStringLiteral("netns.sh name failed");
        return;
    }
    QString why;
    if (!runScript({QStringLiteral("up"), prefix, QString::number(hosts)}, &why)) {
        m_unavailable = QStringLiteral("cannot make namespaces: ") + why;
        // Removes whatever "up" managed to create; m_prefix stays empty, so the destructor will
        // not run "down" a second time.
        runScript({QStringLiteral("down"), prefix});
        return;
    }
    // Set only on success: a non-empty prefix is what marks the namespaces as existing.
    m_prefix = prefix;
}

NetNamespaces::~NetNamespaces()
{
    if (!m_prefix.isEmpty())
        runScript({QStringLiteral("down"), m_prefix});
}

// Becomes `netns.sh exec PREFIX HOST command...`, with input sent to the command's stdin.
bool NetNamespaces::run(int host, const QStringList &command, const QByteArray &input) const
{
    return runScript(QStringList{QStringLiteral("exec"), m_prefix, QString::number(host)} + command, nullptr, input);
}

bool NetNamespaces::within(int host, const std::function<void()> &fn) const
{
    return withinNamed(name(host), fn);
}

// Switches only the calling thread. The current namespace is opened first so the thread can return
// to it. fn is skipped when either open or the first setns fails, and the result is false if
// either switch fails.
bool NetNamespaces::withinNamed(const QString &name, const std::function<void()> &fn)
{
    // O_CLOEXEC keeps these descriptors out of any process that fn starts.
    const int self = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target =
        ::open(QFile::encodeName(QStringLiteral("/var/run/netns/") + name).constData(), O_RDONLY | O_CLOEXEC);
    bool ok = self >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (ok) {
        fn();
        ok = ::setns(self, CLONE_NEWNET) == 0;
    }
    // Each descriptor that did open is closed, whatever the outcome.
    if (self >= 0)
        ::close(self);
    if (target >= 0)
        ::close(target);
    return ok;
}

} // namespace qor::test
