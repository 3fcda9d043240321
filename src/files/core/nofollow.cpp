// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/nofollow.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::files {

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a descriptor when it goes out of scope unless released.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

bool plainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/'));
}

// The last folder reached, per thread: the files of a folder transfer come one
// after another from the same folder, and walking down from the base for each
// of them cost more than the transfer. The descriptor stays the folder that was
// reached without following links, whatever is renamed on the way later.
struct FolderCache {
    QString key;
    int fd = -1;
    ~FolderCache()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
thread_local FolderCache t_folder;

// The folder holding the last of parts, reached from the folder base. The
// descriptor belongs to the cache: valid until the next call on this thread,
// never closed by the caller.
int openParent(const QString &base, const QStringList &parts)
{
    if (parts.isEmpty())
        return -1;
    const QString key = base + QChar(0) + parts.mid(0, parts.size() - 1).join(QChar(0));
    if (t_folder.fd >= 0 && t_folder.key == key)
        return t_folder.fd;
    Fd root(::open(QFile::encodeName(base).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0)
        return -1;
    const int folder = openFolderNoFollow(root.fd, parts.mid(0, parts.size() - 1));
    if (folder < 0)
        return -1;
    if (t_folder.fd >= 0)
        ::close(t_folder.fd);
    t_folder.key = key;
    t_folder.fd = folder;
    return folder;
}

} // namespace

int openFolderNoFollow(int at, const QStringList &parts)
{
    Fd current(::fcntl(at, F_DUPFD_CLOEXEC, 0));
    for (const QString &part : parts) {
        if (current.fd < 0 || !plainName(part))
            return -1;
        Fd next(::openat(current.fd, QFile::encodeName(part).constData(), kFolderFlags));
        if (next.fd < 0)
            return -1;
        ::close(current.release());
        current.fd = next.release();
    }
    return current.release();
}

bool regularFileId(const QString &path, FileId *id)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    id->dev = st.st_dev;
    id->ino = st.st_ino;
    id->size = st.st_size;
    return true;
}

int openCheckedForReading(const QString &canonicalPath, const FileId &id, qint64 *size)
{
    if (!canonicalPath.startsWith(QLatin1Char('/')))
        return -1;
    const QStringList parts = canonicalPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int parent = openParent(QStringLiteral("/"), parts);
    if (parent < 0)
        return -1;
    // Non-blocking: a FIFO swapped in must not hang the worker.
    Fd fd(::openat(parent, QFile::encodeName(parts.last()).constData(),
                   O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != id.dev || st.st_ino != id.ino)
        return -1;
    if (size)
        *size = st.st_size;
    return fd.release();
}

int openBelowForWriting(const QString &base, const QStringList &parts, bool create)
{
    const int parent = openParent(base, parts);
    if (parent < 0 || !plainName(parts.last()))
        return -1;
    const QByteArray name = QFile::encodeName(parts.last());
    constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (create) {
        // A name nothing holds yet becomes a new empty regular file: nothing
        // to check and nothing to cut (a link in the way fails with EEXIST).
        const int fresh = ::openat(parent, name.constData(), kFlags | O_CREAT | O_EXCL, 0666);
        if (fresh >= 0 || errno != EEXIST)
            return fresh;
    }
    Fd fd(::openat(parent, name.constData(), kFlags | (create ? O_CREAT : O_APPEND), 0666));
    if (fd.fd < 0)
        return -1;
    // Truncated only once it is known to be a regular file, and only when
    // there is something to cut: on ext4 any truncation to zero, even of a
    // file just created empty, marks the file for write-out at close
    // (auto_da_alloc), which made every file of a folder transfer go to disk
    // on its own (and be discarded block by block when deleted).
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    if (create && st.st_size != 0 && ::ftruncate(fd.fd, 0) != 0)
        return -1;
    return fd.release();
}

int createNewBelow(const QString &base, const QStringList &parts)
{
    const int parent = openParent(base, parts);
    if (parent < 0 || !plainName(parts.last()))
        return -1;
    return ::openat(parent, QFile::encodeName(parts.last()).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
}

bool renameBelow(const QString &base, const QStringList &parts, const QString &to)
{
    const int parent = openParent(base, parts);
    if (parent < 0 || !plainName(parts.last()) || !plainName(to))
        return false;
    const QByteArray toName = QFile::encodeName(to);
    // rename() never follows a link, but one in place of the final name is
    // still refused: the user did not choose to lose it.
    struct stat st {};
    if (::fstatat(parent, toName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        return false;
    return ::renameat(parent, QFile::encodeName(parts.last()).constData(), parent, toName.constData()) == 0;
}

bool removeBelow(const QString &base, const QStringList &parts)
{
    const int parent = openParent(base, parts);
    if (parent < 0 || !plainName(parts.last()))
        return false;
    const QByteArray name = QFile::encodeName(parts.last());
    struct stat st {};
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::unlinkat(parent, name.constData(), 0) == 0;
}

bool makeFolderBelow(const QString &base, const QStringList &parts)
{
    const int parent = openParent(base, parts);
    if (parent < 0 || !plainName(parts.last()))
        return false;
    const QByteArray name = QFile::encodeName(parts.last());
    if (::mkdirat(parent, name.constData(), 0777) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st {};
    return ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

} // namespace qor::files
