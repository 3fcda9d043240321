// SPDX-License-Identifier: GPL-3.0-or-later
#include "instanceguard.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qor {

namespace {
QString defaultLockFile()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    // The temporary folder is shared between users: the user id keeps the names apart.
    return QDir(folder).filePath(QStringLiteral("KVQORUPDATE-%1.lock").arg(::getuid()));
}
} // namespace

TUpdaterInstance::TUpdaterInstance(const QString &lockFile) : m_path(lockFile.isEmpty() ? defaultLockFile() : lockFile)
{
}

TUpdaterInstance::~TUpdaterInstance()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

bool TUpdaterInstance::acquire()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

} // namespace qor
