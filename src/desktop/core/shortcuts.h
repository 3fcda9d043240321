// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/storerecords.h"

#include <QList>
#include <QObject>
#include <QUrl>

namespace qor {

class TDMOperate;

// The user's shortcuts of the "我的桌面" page: files, folders and web
// addresses kept in the local store. Lives on the main thread; owned by the session.
class TDesktopShortcuts : public QObject {
    Q_OBJECT
public:
    // What a path points at; decides the icon and how it is opened.
    enum class Kind { WebAddress, Folder, File };
    enum class AddResult { Added, Blank, Exists, Failed };
    enum class RenameResult { Renamed, TooLong, Failed };
    // Names of this length or more are refused.
    static constexpr int kNameLimit = 201;

    explicit TDesktopShortcuts(TDMOperate &store, QObject *parent = nullptr);

    // Reads every shortcut from the store again.
    void LoadShortcuts();
    const QList<TStoredShortcut> &shortcuts() const { return m_rows; }
    // The row of a path (exact match), or -1.
    int indexOfPath(const QString &path) const;

    // Adds the trimmed path; on Exists, *index is the row already holding it.
    AddResult AddShortcut(const QString &path, int *index = nullptr);
    RenameResult RenameShortcut(int id, const QString &name);
    // Forgets the rows even when the store fails (they return at the next start).
    void DeleteShortcuts(const QList<int> &ids);

    static Kind kindOf(const QString &path);
    // The stored name, else the file name of an existing file or folder, else the path.
    static QString captionOf(const QString &path, const QString &name);
    // What opening a shortcut hands to the desktop: web addresses get "http://"
    // when they carry no scheme of their own.
    static QUrl openUrlOf(const QString &path);

signals:
    void reloaded();
    void added(int index);
    void renamed(int index);
    void removed(int id);

private:
    int indexOfId(int id) const;

    TDMOperate &m_dm;
    QList<TStoredShortcut> m_rows;
};

} // namespace qor
