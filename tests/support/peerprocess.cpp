// SPDX-License-Identifier: GPL-3.0-or-later
#include "peerprocess.h"
#include <unistd.h>

#include "testsupport.h"

#include <QJsonDocument>
#include <algorithm>

namespace qor::test {

namespace {
// Drives scripts/netns.sh to make and remove namespaced hosts and to start a peer binary on one of
// them, then turns the peer's standard output into JSON events. makeNetnsHosts asks the script for
// a fresh prefix and builds hosts under it. PeerProcess starts the peer through "exec" with its
// own QOR_HOME and appends each complete output line that parses as a JSON object to m_events;
// waitFor, seen and find search that list. Commands go to standard input one line each. Events
// arrive only while the event loop runs, which waitFor provides through waitUntil.
const QString kNetns = QStringLiteral(QOR_SOURCE_DIR "/scripts/netns.sh");
}

QString runNetnsScript(const QStringList &args, bool *ok)
{
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{kNetns} + args);
    // A timeout after 30 s, a crash or a nonzero exit is a failure; the output is returned either
    // way.
    const bool done = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString makeNetnsHosts(const QString &verb, const QStringList &counts)
{
    // Only root can create namespaces; anyone else gets an empty prefix and no script runs.
    if (::geteuid() != 0)
        return QString();
    QString prefix = runNetnsScript({QStringLiteral("name")});
    bool ok = false;
    runNetnsScript(QStringList{verb, prefix} + counts, &ok);
    // A partial setup is torn down, and removeNetnsHosts clears prefix, so the caller gets an
    // empty one.
    if (!ok)
        removeNetnsHosts(prefix);
    return prefix;
}

void removeNetnsHosts(QString &prefix)
{
    if (!prefix.isEmpty())
        runNetnsScript({QStringLiteral("down"), prefix});
    prefix.clear();
}

// m_home is declared before m_homePath, so the temporary folder exists when its path is read here.
PeerProcess::PeerProcess(const QString &binary, const QString &prefix, int host, const QStringList &options,
                         const QString &home)
    : m_homePath(home.isEmpty() ? m_home.path() : home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOR_HOME"), m_homePath);
    m_proc.setProcessEnvironment(env);
    // The peer's standard error goes straight to the test's; only standard output is parsed.
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_proc, &QProcess::readyReadStandardOutput, [this] { read(); });
    m_proc.start(QStringLiteral("bash"),
                 QStringList{kNetns, QStringLiteral("exec"), prefix, QString::number(host), binary} + options);
}

PeerProcess::~PeerProcess()
{
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
}

void PeerProcess::command(const QString &line)
{
    m_proc.write((line + QLatin1Char('\n')).toUtf8());
}

bool PeerProcess::waitFor(const std::function<bool(const QJsonObject &)> &pred, int timeoutMs)
{
    // seen scans the whole list, so an event that came before the call satisfies it at once.
    return waitUntil([&] { return seen(pred); }, timeoutMs);
}

bool PeerProcess::seen(const std::function<bool(const QJsonObject &)> &pred) const
{
    return std::any_of(m_events.begin(), m_events.end(), pred);
}

QJsonObject PeerProcess::find(const std::function<bool(const QJsonObject &)> &pred) const
{
    const auto it = std::find_if(m_events.begin(), m_events.end(), pred);
    return it == m_events.end() ? QJsonObject() : *it;
}

QString PeerProcess::mac()
{
    const auto started = [](const QJsonObject &o) {
        return o.value(QStringLiteral("event")) == QLatin1String("started");
    };
    // If no "started" event comes within the default 15 s, find returns an empty object and the
    // mac is empty.
    waitFor(started);
    return find(started).value(QStringLiteral("mac")).toString();
}

bool PeerProcess::quit()
{
    command(QStringLiteral("quit"));
    return m_proc.waitForFinished(10000);
}

void PeerProcess::read()
{
    m_buffer += m_proc.readAllStandardOutput();
    qsizetype nl;
    // An unfinished last line waits in the buffer: from "{\"a\":1}\n{\"b" one event is taken and
    // "{\"b" is kept.
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        const QJsonObject o = QJsonDocument::fromJson(m_buffer.left(nl)).object();
        m_buffer.remove(0, nl + 1);
        // Lines that are not a JSON object give an empty object and are dropped.
        if (!o.isEmpty())
            m_events.push_back(o);
    }
}

std::function<bool(const QJsonObject &)> peerEvent(const char *name, const QString &mac, const char *key,
                                                   const QString &value)
{
    const QString n = QString::fromLatin1(name);
    const QString k = key ? QString::fromLatin1(key) : QString();
    return [=](const QJsonObject &o) {
        // The value is compared as text, so a numeric 5 in the event matches "5".
        return o.value(QStringLiteral("event")) == n && o.value(QStringLiteral("mac")) == mac &&
               (k.isEmpty() || o.value(k).toVariant().toString() == value);
    };
}

} // namespace qor::test
