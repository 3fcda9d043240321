// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace qor::test {

// scripts/netns.sh with args; the trimmed standard output, ok when it exited 0.
QString runNetnsScript(const QStringList &args, bool *ok = nullptr);

// Namespaced hosts for a whole test suite: scripts/netns.sh VERB PREFIX COUNTS... under a fresh
// prefix ("up", "3" or "nat", "2", "1"). The prefix, or empty when they cannot be made here (not
// root, tools missing), with nothing left behind.
QString makeNetnsHosts(const QString &verb, const QStringList &counts);
// Takes the hosts down and clears prefix; nothing when it is empty.
void removeNetnsHosts(QString &prefix);

// One qor-peer on a namespaced host (scripts/netns.sh exec), its events
// collected as JSON objects and commands written to its standard input.
class PeerProcess {
public:
    // home: the data root, a fresh one when empty.
    PeerProcess(const QString &binary, const QString &prefix, int host, const QStringList &options,
                const QString &home = QString());
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    void command(const QString &line);
    // Waits until an event satisfies pred (events seen earlier count too).
    bool waitFor(const std::function<bool(const QJsonObject &)> &pred, int timeoutMs = 15000);
    bool seen(const std::function<bool(const QJsonObject &)> &pred) const;
    // The first event that satisfies pred, or an empty object.
    QJsonObject find(const std::function<bool(const QJsonObject &)> &pred) const;
    const std::vector<QJsonObject> &events() const { return m_events; }
    // The key the peer started with (waits for its "started" event).
    QString mac();
    bool quit();
    QString home() const { return m_homePath; }

private:
    void read();

    QTemporaryDir m_home;
    QString m_homePath;
    QProcess m_proc;
    QByteArray m_buffer;
    std::vector<QJsonObject> m_events;
};

// A predicate for an event of name about mac, optionally with key == value.
std::function<bool(const QJsonObject &)> peerEvent(const char *name, const QString &mac, const char *key = nullptr,
                                                   const QString &value = QString());

} // namespace qor::test
