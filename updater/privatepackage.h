// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace qor {

// A copy of the downloaded package in a folder only this process's user can
// reach (mkdtemp, 0700, below the temporary folder, whose sticky bit keeps
// others from renaming it). The bytes hashed are the bytes written there, and
// that copy is what runs: whatever happens to the download's path afterwards
// changes nothing. The folder goes with the object.
class TPrivatePackage {
public:
    static constexpr qint64 kMaxBytes = qint64(1) << 30;

    TPrivatePackage() = default;
    ~TPrivatePackage();
    TPrivatePackage(const TPrivatePackage &) = delete;
    TPrivatePackage &operator=(const TPrivatePackage &) = delete;

    // Copies source (a regular file, not a link, at most kMaxBytes) through one
    // open descriptor into the private folder under name (a plain name).
    bool copyFrom(const QString &source, const QString &name);

    QString path() const { return m_path; }
    qint64 size() const { return m_size; }
    QByteArray sha256() const { return m_sha256; }

private:
    void discard();

    QString m_folder;
    QString m_path;
    qint64 m_size = -1;
    QByteArray m_sha256;
};

} // namespace qor
