// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/core/shortcuts.h"

#include "store/dmoperate.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace qor {

// Replaces the cached rows in one assignment after the store call returns, then emits reloaded so
// views rebuild from row 0. The signal fires whether or not the read succeeded.
TDesktopShortcuts::TDesktopShortcuts(TDMOperate &store, QObject *parent) : QObject(parent), m_dm(store) {}

void TDesktopShortcuts::LoadShortcuts()
{
    QList<TStoredShortcut> rows;
    m_dm.GetShortcuts(rows); // a failure shows an empty page
    m_rows = rows;
    emit reloaded();
}

// Scans linearly with an exact, case-sensitive comparison, and the first match wins. Paths that
// differ only in letter case or separators count as different rows.
int TDesktopShortcuts::indexOfPath(const QString &path) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).path == path)
            return i;
    return -1;
}

int TDesktopShortcuts::indexOfId(int id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

// The checks run in this order: blank after trimming, then duplicate (compared after trimming, so
// " a " matches "a"), then the store insert. Only a successful insert touches m_rows and emits
// added with the new last row. On Blank and Failed, *index is left as the caller set it.
TDesktopShortcuts::AddResult TDesktopShortcuts::AddShortcut(const QString &rawPath, int *index)
{
    const QString path = rawPath.trimmed();
    if (path.isEmpty())
        return AddResult::Blank;
    if (const int at = indexOfPath(path); at >= 0) {
        if (index)
            *index = at;
        return AddResult::Exists;
    }
    // A web address keeps a blank name, so its caption stays the whole address
    // after a restart as it is when added.
    const QString name = kindOf(path) == Kind::WebAddress ? QString() : captionOf(path, QString());
    // The store fills id on success. The appended row carries it so that later renames and deletes
    // can find the row by id.
    int id = 0;
    if (!m_dm.AddShortcut(path, name, id))
        return AddResult::Failed;
    m_rows.append({id, path, name});
    if (index)
        *index = int(m_rows.size()) - 1;
    emit added(int(m_rows.size()) - 1);
    return AddResult::Added;
}

// Length is checked before the id, so a 201-character name is TooLong even for an unknown id. An
// empty name is accepted, and captionOf then falls back to the file name or the path. The cache
// changes only after the store accepts the name.
TDesktopShortcuts::RenameResult TDesktopShortcuts::RenameShortcut(int id, const QString &name)
{
    if (name.size() >= kNameLimit)
        return RenameResult::TooLong;
    const int at = indexOfId(id);
    if (at < 0 || !m_dm.RenameShortcut(id, name))
        return RenameResult::Failed;
    m_rows[at].caption = name;
    emit renamed(at);
    return RenameResult::Renamed;
}

// Each id is passed to the store whatever the result. removed is emitted only for ids still
// cached, so an id listed twice emits once.
void TDesktopShortcuts::DeleteShortcuts(const QList<int> &ids)
{
    for (int id : ids) {
        m_dm.DeleteShortcut(id);
        if (const int at = indexOfId(id); at >= 0) {
            m_rows.removeAt(at);
            emit removed(id);
        }
    }
}

// Decides at each call from the disk, so a file deleted since it was added is reported as a web
// address from then on.
TDesktopShortcuts::Kind TDesktopShortcuts::kindOf(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Kind::WebAddress;
    return info.isDir() ? Kind::Folder : Kind::File;
}

// Example: path "C:/a/b/" with a blank name gives "b", because cleanPath drops the trailing slash.
// A root such as "C:/" has an empty file name, so the path itself is returned.
QString TDesktopShortcuts::captionOf(const QString &path, const QString &name)
{
    if (!name.trimmed().isEmpty())
        return name;
    if (kindOf(path) != Kind::WebAddress) {
        const QString file = QFileInfo(QDir::cleanPath(path)).fileName();
        if (!file.isEmpty())
            return file;
    }
    return path;
}

QUrl TDesktopShortcuts::openUrlOf(const QString &path)
{
    if (kindOf(path) != Kind::WebAddress)
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // An address with its own scheme (https, ftp, ...) is opened as written.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return QUrl(scheme.match(path).hasMatch() ? path : QStringLiteral("http://") + path);
}

} // namespace qor
