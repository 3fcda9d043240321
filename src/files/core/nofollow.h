// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

// Opening files without following links, so that a link swapped into a
// folder after it was checked cannot send us elsewhere. Descriptors returned
// are close-on-exec and owned by the caller.
namespace qor::files {

// The identity of a file as the checks saw it.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 size = 0;
};

// The folder reached from the folder at through parts, none of them a link
// (O_PATH descriptor), or -1.
int openFolderNoFollow(int at, const QStringList &parts);

// A regular file at a path without links (a canonical path), opened for
// reading only when it is still the file id describes; -1 otherwise. size,
// when given, receives its length at opening.
int openCheckedForReading(const QString &canonicalPath, const FileId &id, qint64 *size = nullptr);

// The identity of the regular file at path, itself no link; false otherwise.
bool regularFileId(const QString &path, FileId *id);

// A regular file named parts below the folder base (base itself may be a
// link: the user chose it), opened for writing: truncated when create, else
// appended to. No link below base is followed; -1 when one is in the way or
// the entry is no regular file.
int openBelowForWriting(const QString &base, const QStringList &parts, bool create);

// A new regular file named parts below base, opened for writing; -1 when the
// name is already taken (by anything) or a link is in the way.
int createNewBelow(const QString &base, const QStringList &parts);

// Gives the file parts below base the name to in the same folder, replacing a
// regular file of that name; false when to is anything else (a link, a
// folder) or the rename fails.
bool renameBelow(const QString &base, const QStringList &parts, const QString &to);

// Removes the regular file parts below base; false when it is not there or
// is no regular file.
bool removeBelow(const QString &base, const QStringList &parts);

// Makes the folder parts below base, or accepts it when it already is a
// folder; false when it or any folder on the way is a link or no folder.
bool makeFolderBelow(const QString &base, const QStringList &parts);

} // namespace qor::files
