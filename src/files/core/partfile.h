// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace qor::files {

// The temporary name a file is received under beside its final name:
// "name.qorpart", then "name.qorpart1", ... for later attempts, the name cut
// so that the whole stays within one path component.
QString partName(const QString &name, int attempt);

// One file being received: written under a fresh temporary name in its
// final folder and renamed to its final name only once complete, so that a
// download that fails, is cancelled or loses its peer never leaves a cut
// file under the name the user asked for. Follows no link below the base
// folder. Not thread-safe; used by the disk writer alone.
class PartFile {
public:
    PartFile() = default;
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;
    // Discards an unfinished file.
    ~PartFile() { discard(); }

    // Starts the file parts below base (its last part the final name):
    // creates and opens a part file no other file holds yet.
    bool create(const QString &base, const QStringList &parts);
    // Opens the started part file again, for appending.
    bool reopen();
    // Closes the descriptor; the file stays started.
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // A file has been started and is neither complete nor discarded.
    bool started() const { return !m_part.isEmpty(); }
    // The final name's parts below base of the started file.
    bool isFor(const QString &base, const QStringList &parts) const;
    bool write(const char *data, qint64 size);
    // Closes the file and gives it its final name, replacing a regular file
    // of that name; false (and the part file removed) when that fails.
    bool complete();
    // Closes and removes an unfinished part file.
    void discard();

private:
    QStringList partParts() const;

    QString m_base;
    QStringList m_parts; // the final name's
    QString m_part;      // the part file's name, empty when none is started
    int m_fd = -1;
};

} // namespace qor::files
