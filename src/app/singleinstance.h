// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace qor {

// One running copy per data root: a local server named "Orvane" plus a hash
// of the data root. A later start finds it, sends "show" and ends. Lives on
// the GUI thread.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    static QString serverName(const QString &dataRoot);

    explicit TSingleInstance(const QString &dataRoot, QObject *parent = nullptr);
    ~TSingleInstance() override;

    // True when another copy answered: "show" was delivered and this process
    // should end without creating anything.
    bool notifyRunning(int timeoutMs = 2000);
    // Becomes the running copy; false when the name cannot be taken.
    bool listen();

signals:
    void showRequested();

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace qor
