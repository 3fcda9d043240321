// SPDX-License-Identifier: GPL-3.0-or-later
#include "privatepackage.h"

#include "files/core/socketmove.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor {

namespace {
// Closes a descriptor when it goes out of scope.
struct Fd {
    // A value of -1 means there is nothing to close, so a default Fd or one whose open failed is
    // harmless to destroy.
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

// The private folder and the copy in it are deleted with the object.
TPrivatePackage::~TPrivatePackage()
{
    discard();
}

// Resets to the empty state (no folder, empty path, size -1, empty hash) and removes the whole
// folder, including a partly written copy.
void TPrivatePackage::discard()
{
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
    m_folder.clear();
    m_path.clear();
    m_size = -1;
    m_sha256.clear();
}

bool TPrivatePackage::copyFrom(const QString &source, const QString &name)
{
    discard();
    // Names that could lead out of the private folder are refused before anything is opened.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    Fd in;
    // With O_NOFOLLOW, a link at source fails to open. The fstat below then checks the file this
    // descriptor reads.
    in.fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // The early size check only uses fstat's size. The read loop enforces the limit again.
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxBytes)
        return false;

    // mkdtemp replaces the six X's in place, so it gets a writable byte buffer.
    QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/qor-update-XXXXXX"));
    if (!::mkdtemp(folder.data())) // 0700 by definition
        return false;
    m_folder = QFile::decodeName(folder);
    const QString target = m_folder + QLatin1Char('/') + name;
    {
        Fd out;
        // O_EXCL fails if anything already exists under that name in the new folder.
        out.fd =
            ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
        if (out.fd < 0) {
            discard();
            return false;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QByteArray buffer(1 << 16, Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            const ssize_t n = ::read(in.fd, buffer.data(), size_t(buffer.size()));
            if (n < 0 && errno == EINTR)
                continue;
            // The limit is checked again while reading. For example, a file that grew past 1 GiB
            // after fstat fails here rather than being cut short.
            if (n < 0 || total + n > kMaxBytes) {
                discard();
                return false;
            }
            if (n == 0)
                break;
            hash.addData(QByteArrayView(buffer.constData(), n));
            if (!files::writeAll(out.fd, buffer.constData(), n)) {
                discard();
                return false;
            }
            total += n;
        }
        // Closed before it runs: a file still open for writing cannot be executed.
        if (::fsync(out.fd) != 0) {
            discard();
            return false;
        }
        m_size = total;
        m_sha256 = hash.result();
    }
    // The path is only set after the block has closed the output descriptor, so a non-empty path
    // always means a complete, closed copy.
    m_path = target;
    return true;
}

} // namespace qor
