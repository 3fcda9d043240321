// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;

namespace qor {

class TDesktopShortcuts;

// The "我的桌面" page: the user's shortcuts as large icons, added by the
// small dialog or by dropping files, opened, renamed in place and deleted.
// Lives on the GUI thread.
class TMyDesk : public QWidget {
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1, IdRole, ImageRole };
    // The image of an item: web address, folder, or a file's own icon.
    enum Image { WebImage = 0, FolderImage = 1, FileImage = 2 };

    explicit TMyDesk(TDesktopShortcuts &shortcuts, QWidget *parent = nullptr);

    QListWidget *list() const { return lvMyDesk; }
    // "添加": asks for a path or web address.
    void N23Click();
    // Adds dropped paths, reporting those already present.
    void dropPaths(const QStringList &paths);
    void openSelected();
    void N24Click();
    void N19Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadShortcuts();
    void AddShortcutItem(int row);
    QListWidgetItem *itemOfId(int id) const;
    void lvMyDeskEdited(int id, const QString &name);

    TDesktopShortcuts &m_shortcuts;
    QListWidget *lvMyDesk = nullptr;
    QMenu *pmShortcut = nullptr;
    QAction *N21 = nullptr;
    QAction *N23 = nullptr;
    QAction *N19 = nullptr;
    QAction *N24 = nullptr;
    bool m_filling = false;
};

} // namespace qor
