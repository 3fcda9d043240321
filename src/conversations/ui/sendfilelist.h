// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversations/core/fileoffers.h"

#include <QTreeWidget>

class QMimeData;

namespace qor {

// `lvSendFile`: the files and folders about to be offered, in the order they
// were added. Adds by the add rule (showing why a path is refused), removes
// with the Delete key and the "删除" pop-up, takes drops from the desktop.
// Lives on the GUI thread.
class TSendFileList : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kMaxDroppedPathBytes = 2048;

    explicit TSendFileList(QWidget *parent = nullptr);

    QList<TFileOffers::Item> items() const { return m_items; }
    void clearItems();
    // One path through the add rule; a refusal shows its message. True when added.
    bool AddPath(const QString &path);
    // "发送文件": an open-file dialog, the chosen file added.
    void btnFileClick();
    // "发送文件夹": the folder chooser; a whole disk is refused, asked again by the user.
    void btnFolderClick();
    // Every local path of a drop (paths up to 2,048 bytes); true when any was a path.
    static bool acceptsDrop(const QMimeData *data);
    void AddDropped(const QMimeData *data);
    // A drag or drop event of the owning window: true when it carried paths and was taken.
    bool TakeDrop(QEvent *event);
    void NDelFileClick();

signals:
    // Rows were added or removed.
    void rowsChanged(int count);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void appendRow(const TFileOffers::Item &item);

    QList<TFileOffers::Item> m_items;
    QString m_lastFolder;
};

} // namespace qor
