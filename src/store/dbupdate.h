// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

class TDMOperate;

// The schema version the program works with.
constexpr int kCurrentDbVersion = 207;

// The password of the store: the "Password" key of section "Database" in
// the INI file of the data root, with the historical default when unset.
QString databasePassword();

// Creates the data folder and moves a database left in the old location
// into it. Always true.
bool PrepareDataFolder();

// Writes a new, empty database with the template's tables (no rows) at path.
// The file appears whole or not at all.
bool CreateDatabaseFile(const QString &path, const QString &password);

// Brings a database file to the current schema version, step by step; each
// step records the version it reached, so an interrupted upgrade resumes at
// the next step. Runs on the main thread before any window exists.
class TDbUpdate {
public:
    explicit TDbUpdate(TDMOperate &dm, QString password = databasePassword());

    // True when the file exists (or was created), opens and stands at the
    // current version or above after the steps. Closes the connection.
    bool UpgradeDatabase(const QString &path);

    // Where OpenForRun stopped.
    enum class RunOpen {
        Ready,         // open, upgraded and checked for compaction
        CreateFailed,  // the missing file could not be written
        OpenFailed,    // no connection or no readable version (wrong password, damaged file)
        UpgradeFailed, // a step failed; failedStep() tells which
    };
    // Start-up on one connection, so the key is derived once: creates the
    // file in place when missing (or fills an empty one), opens the data module's connection, runs the steps
    // of UpgradeDatabase on it and compacts when worth it (a failed
    // compaction leaves the file as it was and is not an error). The
    // connection stays open only on Ready.
    RunOpen OpenForRun(const QString &path);

    // The step that ended the last upgrade with false, 0 when none did.
    int failedStep() const { return m_failedStep; }

private:
    // OpenForRun without the compaction check; may leave the connection open
    // on failure.
    RunOpen openAndUpgrade(const QString &path);
    bool runStep(int step);
    bool step202();
    bool settingsStep(int step);
    bool rebuildStep(int step, const QString &table, const QString &column, int newSize);

    TDMOperate &m_dm;
    QString m_password;
    int m_failedStep = 0;
};

} // namespace qor
