// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace qor {

class TDMOperate;
class TUpdateListFetch;

// The update check: asks the update server for its list, decides whether the
// offered version is newer and whether the user must be asked, records the
// update, puts the updater in place and starts it. Never blocks: the answer
// arrives as checkFinished(). Lives on the main thread.
class TUpdateService : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimerIntervalMs = 1200000;

    struct Config {
        QString server;        // host[:port]; empty: no check
        QString ownVersion;    // OwnVersion()
        QString ownProgram;    // the client's program file, full path
        QString updateFolder;  // QorData/Update/
        QString updaterSource; // the updater shipped with the client
        int timerIntervalMs = kTimerIntervalMs;
    };

    // How the service talks to the user and the system; the shell sets them.
    struct Hooks {
        // The question "…是否更新？" (OK true). Unset: declined.
        std::function<bool(const QString &text)> ask;
        // An information box.
        std::function<void(const QString &text)> inform;
        // A newer version was found: the program's windows come to the front.
        std::function<void()> bringToFront;
        // Starts the updater; unset: QProcess::startDetached.
        std::function<bool(const QString &program, const QStringList &args, const QString &folder)> startProgram;
    };

    explicit TUpdateService(TDMOperate &store, QObject *parent = nullptr);
    TUpdateService(TDMOperate &store, Config config, QObject *parent = nullptr);
    ~TUpdateService() override;

    // The client's own settings: the server of Qor.INI (none for a program in a
    // folder the user cannot write: a system install), the build's version, this
    // program, the data root's update folder and the updater shipped beside it.
    static Config clientConfig();
    // Before the first check.
    void configure(Config config);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    const Config &config() const { return m_config; }

    // -1 nothing found, 0 newer version found, 1 updater started, 2 declined.
    int UpdateState = -1;

    // Starts a check unless one is running (then false). checkFinished follows.
    bool CheckForUpdate();
    bool checking() const;

    // The start-up check, then tmrUpdate: every 20 minutes until the server was reached once.
    void startChecking();
    // The menu's check: state -1, then the answer ("未配置更新服务器。",
    // "连接服务器失败！" or "您当前使用的已经是最新版本了！") through inform.
    void checkFromMenu();

    // The running version has run: its row gets IsUpdate = 1.
    bool SetUpdateInstalled();
    // Removes packages (and rows) recorded more than 360 days ago.
    void PurgeOldPackages();
    // Copies the shipped updater into the update folder unless the copy there
    // already has the shipped updater's version.
    bool WriteUpdaterProgram();

    // Stops the timer and drops a running check without an answer.
    void stop();

    bool timerActive() const { return m_timer.isActive(); }

signals:
    // reached: the update server answered (whatever it offered).
    void checkFinished(bool reached);
    // The updater runs; the client should end now.
    void quitRequested();

private:
    void onListFetched(bool ok, const QByteArray &body);
    void onTimer();
    bool startUpdater(const QStringList &args);
    // True when an update to version was started earlier and that version has not run since.
    bool startedBefore(const QString &version);
    void finishCheck(bool reached);

    TDMOperate &m_store;
    Config m_config;
    Hooks m_hooks;
    TUpdateListFetch *m_fetch = nullptr;
    QTimer m_timer;
    enum class Caller { None, Plain, Startup, Timer, Menu } m_caller = Caller::None;
};

} // namespace qor
