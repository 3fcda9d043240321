// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

// One updater at a time for this user: an exclusive flock on a lock file in
// the runtime folder, held for as long as the object lives. The kernel drops
// the lock when the process ends, so a crash never blocks the next update.
class TUpdaterInstance {
public:
    // lockFile empty: "KVQORUPDATE.lock" in $XDG_RUNTIME_DIR (else the temporary folder).
    explicit TUpdaterInstance(const QString &lockFile = QString());
    ~TUpdaterInstance();
    TUpdaterInstance(const TUpdaterInstance &) = delete;
    TUpdaterInstance &operator=(const TUpdaterInstance &) = delete;

    // False when another instance holds the lock (or the lock file cannot be made).
    bool acquire();
    QString lockFile() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace qor
