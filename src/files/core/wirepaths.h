// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// How paths look on the wire of the file protocol and on this disk: absolute
// paths travel as they are locally, a folder request ends in "\", names of
// entries inside a folder transfer use "\" on the wire and "/" on disk.
namespace qor::files {

// A request path ending in "\" asks for a folder.
bool isFolderRequest(const QString &remotePath);

// The local path a request name stands for: a name starting with "." is
// relative to the data root (its "\" become "/"); a folder request loses its
// trailing "\". Not canonicalised.
QString expandRequestPath(const QString &name);

// The last component of a folder path (the name announced for a folder).
QString folderOwnName(const QString &folderPath);

// A folder entry's name from a peer as a relative path below the target, or
// nullopt when it is empty, absolute or climbs out with "..".
std::optional<QString> safeRelativePath(const QString &wireName);

// "sub/b.txt" -> "sub\b.txt".
QString toWireRelative(const QString &diskRelative);

} // namespace qor::files
