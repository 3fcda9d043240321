// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/core/updateservice.h"

#include "common/datafolders.h"
#include "common/tdatetime.h"
#include "store/dmoperate.h"
#include "update/core/packagesignature.h"
#include "update/core/updatelist.h"
#include "update/core/updatelistfetch.h"
#include "update/core/updatelog.h"
#include "update/core/updatemanifest.h"
#include "update/core/updatercommandline.h"
#include "update/core/updatesettings.h"
#include "update/core/updateversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>

#include <algorithm>

// Messages go through the "qor.update" category, so QLoggingCategory rules can filter them.
Q_LOGGING_CATEGORY(lcUpdate, "qor.update")

namespace qor {

namespace {
// The same name is used to write the updater and to start it, so both refer to one file in the
// update folder.
const char *const kUpdaterName = kUpdaterProgramName;
// Subtracted from TDateTime::now().value in PurgeOldPackages to set the cut-off for stored
// updates.
constexpr double kPackageKeepDays = 360.0;
} // namespace

TUpdateService::TUpdateService(TDMOperate &store, QObject *parent) : TUpdateService(store, Config{}, parent) {}

TUpdateService::TUpdateService(TDMOperate &store, Config config, QObject *parent)
    : QObject(parent), m_store(store), m_config(std::move(config)), m_fetch(new TUpdateListFetch(this))
{
    // Every fetch result arrives in onListFetched.
    connect(m_fetch, &TUpdateListFetch::finished, this, &TUpdateService::onListFetched);
    m_timer.setObjectName(QStringLiteral("tmrUpdate"));
    // Single-shot: only finishCheck and onTimer re-arm it, so at most one timed check is pending.
    m_timer.setSingleShot(true);
    m_timer.setInterval(m_config.timerIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TUpdateService::onTimer);
}

// With a blank server, as for a folder the user cannot write, every check is answered without
// touching the network.
TUpdateService::Config TUpdateService::clientConfig()
{
    Config c;
    // A system-wide install (a folder the user cannot write) is updated by its package manager.
    if (QFileInfo(QCoreApplication::applicationDirPath()).isWritable())
        c.server = ReadUpdateSettings(paths::iniFile()).server;
    c.ownVersion = OwnVersion();
    c.ownProgram = QCoreApplication::applicationFilePath();
    c.updateFolder = paths::updateFolder();
    c.updaterSource = ShippedUpdater(QCoreApplication::applicationDirPath());
    return c;
}

void TUpdateService::configure(Config config)
{
    m_config = std::move(config);
    m_timer.setInterval(m_config.timerIntervalMs);
}

TUpdateService::~TUpdateService() = default;

// True from a successful CheckForUpdate until finishCheck, which also covers the queued answer
// given while no fetch runs.
bool TUpdateService::checking() const
{
    return m_fetch->busy() || m_caller != Caller::None;
}

// Sets Caller::Plain; the wrappers overwrite it after success, which works because the answer
// always comes later, from the event loop or the network.
bool TUpdateService::CheckForUpdate()
{
    if (checking())
        return false;
    m_caller = Caller::Plain;
    if (m_config.server.isEmpty() || m_config.ownVersion.isEmpty()) {
        // Nothing to ask (no server configured) or nothing to compare with: answered at once,
        // from the event loop, so every caller sees the same order of events.
        const bool reached = !m_config.server.isEmpty();
        QMetaObject::invokeMethod(
            this, [this, reached] { finishCheck(reached); }, Qt::QueuedConnection);
        return true;
    }
    // start fails only while a fetch is busy; the caller is reset so checking() is false again.
    if (!m_fetch->start(QUrl(UpdateListAddress(m_config.server)))) {
        m_caller = Caller::None;
        return false;
    }
    return true;
}

void TUpdateService::startChecking()
{
    // -1 means no new version was offered; finishCheck's menu message depends on it.
    UpdateState = -1;
    if (CheckForUpdate())
        m_caller = Caller::Startup;
}

void TUpdateService::checkFromMenu()
{
    // Checked before resetting UpdateState, so a check already running keeps its state.
    if (checking())
        return;
    UpdateState = -1;
    if (CheckForUpdate())
        m_caller = Caller::Menu;
}

void TUpdateService::onTimer()
{
    m_timer.stop();
    // The interval is re-applied in case configure changed it; if a check is running, the tick is
    // only put off by another interval.
    m_timer.setInterval(m_config.timerIntervalMs);
    if (checking()) {
        m_timer.start();
        return;
    }
    if (CheckForUpdate())
        m_caller = Caller::Timer;
    else
        m_timer.start();
}

void TUpdateService::onListFetched(bool ok, const QByteArray &body)
{
    // An unreachable list is logged and reported as not reached, which lets a timer check retry.
    if (!ok) {
        qCInfo(lcUpdate) << "update list not reachable";
        AppendUpdateLog(m_config.updateFolder, QStringLiteral("check: update list not reachable"));
        finishCheck(false);
        return;
    }
    const TUpdateList list = ParseUpdateList(body);
    // A list that is unusable or not newer means the server was reached with nothing to do;
    // UpdateState stays -1.
    if (!list.usable || !IsNewerVersion(m_config.ownVersion, list.Version)) {
        finishCheck(true);
        return;
    }
    // The package name must be a plain name, as it goes into the update folder; ExeFileName may be
    // a relative path below the program's folder.
    if (!IsPlainFileName(list.UpdateFileName) ||
        (!list.ExeFileName.isEmpty() && !IsSafeRelativePath(list.ExeFileName))) {
        // A list that names files outside the update folder or the program's folder offers nothing.
        qCWarning(lcUpdate) << "update list names an unsafe file; ignored";
        AppendUpdateLog(m_config.updateFolder, QStringLiteral("check: update list unsafe, ignored: %1 %2")
                                                   .arg(LogText(list.UpdateFileName), LogText(list.ExeFileName)));
        finishCheck(true);
        return;
    }
    if (m_hooks.bringToFront)
        m_hooks.bringToFront();
    UpdateState = 0;
    // The user is asked only when the major part is unchanged or this version's updater ran
    // before; otherwise the update goes ahead without asking. With no ask hook the answer counts
    // as no.
    if (MajorPart(list.Version) == MajorPart(m_config.ownVersion) || startedBefore(list.Version)) {
        const bool yes = m_hooks.ask && m_hooks.ask(QStringLiteral("LumbraQor发现新的版本，是否更新？"));
        if (!yes) {
            // 2 marks an offer the user declined; finishCheck then re-arms the timer only after a
            // start-up check.
            UpdateState = 2;
            finishCheck(true);
            return;
        }
    }
    // Stores the offered version; startedBefore later matches its rows by version while isUpdate
    // is 0, and SetUpdateInstalled is what sets the running version's flag to 1.
    m_store.SaveUpdate(list.Version, list.UpdateFileName, TDateTime::now(), 0, 0);
    if (!WriteUpdaterProgram()) {
        if (m_hooks.inform)
            m_hooks.inform(QStringLiteral("创建更新执行程序失败！"));
        finishCheck(true);
        return;
    }
    const QStringList args = UpdaterArguments(UpdateBaseAddress(m_config.server), list.UpdateFileName,
                                              m_config.ownProgram, list.ExeFileName);
    if (!startUpdater(args)) {
        // The client keeps running rather than ending without anyone to restart it.
        if (m_hooks.inform)
            m_hooks.inform(QStringLiteral("创建更新执行程序失败！"));
        finishCheck(true);
        return;
    }
    AppendUpdateLog(
        m_config.updateFolder,
        QStringLiteral("check: updater started for %1 (%2)").arg(LogText(list.Version), LogText(list.UpdateFileName)));
    // Set before finishCheck so the timer is not re-armed, then quit is requested so the updater,
    // which waits for this program, can replace it.
    UpdateState = 1;
    finishCheck(true);
    emit quitRequested();
}

bool TUpdateService::startedBefore(const QString &version)
{
    // Its updater ran and yet this version never started: installing it again without a word would
    // repeat that at every start, so the user is asked instead.
    QList<TStoredUpdate> rows;
    // If the store cannot be read, the version counts as never started, so a new major part
    // installs without asking.
    if (!m_store.GetUpdates(TDateTime(), rows))
        return false;
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&](const TStoredUpdate &r) { return r.version == version && r.isUpdate == 0; });
}

bool TUpdateService::startUpdater(const QStringList &args)
{
    // An absolute folder keeps both the program path and its working folder independent of the
    // current directory.
    const QString folder = QDir(m_config.updateFolder).absolutePath();
    const QString program = QDir(folder).filePath(QLatin1String(kUpdaterName));
    // When set, the startProgram hook takes the place of QProcess::startDetached.
    if (m_hooks.startProgram)
        return m_hooks.startProgram(program, args, folder);
    // Detached, so the updater keeps running after the client quits.
    return QProcess::startDetached(program, args, folder);
}

void TUpdateService::finishCheck(bool reached)
{
    // The caller is read and cleared before hooks and signals run, so a slot can start a new
    // check.
    const Caller caller = m_caller;
    m_caller = Caller::None;
    // The timer runs after the start-up check whatever it found, and after a tick only
    // while the server has not been reached; never without a server to ask.
    const bool again = (caller == Caller::Startup || (caller == Caller::Timer && !reached)) && UpdateState != 1 &&
                       !m_config.server.isEmpty();
    if (again) {
        m_timer.setInterval(m_config.timerIntervalMs);
        m_timer.start();
    }
    // After an update is started (state 1) or declined (state 2) the menu gets no message here.
    if (caller == Caller::Menu && m_hooks.inform) {
        // Without a server nothing was tried: saying the connection failed would send
        // the user looking for a network fault.
        if (m_config.server.isEmpty())
            m_hooks.inform(QStringLiteral("未配置更新服务器。"));
        else if (!reached)
            m_hooks.inform(QStringLiteral("连接服务器失败！"));
        else if (UpdateState == -1)
            m_hooks.inform(QStringLiteral("您当前使用的已经是最新版本了！"));
    }
    // Emitted for every caller, including a plain check.
    emit checkFinished(reached);
}

void TUpdateService::stop()
{
    // fetch cancel emits no finished(), so the caller is reset here to make checking() false.
    m_timer.stop();
    m_fetch->cancel();
    m_caller = Caller::None;
}

bool TUpdateService::SetUpdateInstalled()
{
    // Marks the running version as installed, the flag startedBefore looks at.
    return m_store.SetUpdateInstalled(m_config.ownVersion, 1);
}

void TUpdateService::PurgeOldPackages()
{
    QList<TStoredUpdate> rows;
    // Only stored updates older than kPackageKeepDays are returned.
    const TDateTime before(TDateTime::now().value - kPackageKeepDays);
    if (!m_store.GetUpdates(before, rows))
        return;
    const QDir folder(m_config.updateFolder);
    for (const TStoredUpdate &row : rows) {
        // Only a plain name inside the update folder is ever deleted.
        if (IsPlainFileName(row.fileName)) {
            const QString package = folder.filePath(row.fileName);
            for (const QString &f :
                 {package, SignatureFileOf(package), ManifestFileOf(package), SignatureFileOf(ManifestFileOf(package))})
                QFile::remove(f);
        }
        m_store.DeleteUpdate(row.version);
    }
}

bool TUpdateService::WriteUpdaterProgram()
{
    QDir folder(m_config.updateFolder);
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath()))
        return false;
    const QString target = folder.filePath(QLatin1String(kUpdaterName));
    const QString wanted = ReadFileVersion(m_config.updaterSource);
    // With no version readable from the shipped updater nothing is written and the update is
    // refused.
    if (wanted.isEmpty())
        return false;
    // An executable updater of the same version is kept as it is.
    if (QFileInfo(target).isExecutable() && ReadFileVersion(target) == wanted)
        return true;
    QFile source(m_config.updaterSource);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // copy leaves the old updater untouched.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        // An empty chunk before atEnd is a read failure, and it cancels the copy.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit())
        return false;
    // Owner read, write and execute; group and others read and execute.
    return QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

} // namespace qor
