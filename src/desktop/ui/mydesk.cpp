// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ui/mydesk.h"

#include "common/plaintext.h"
#include "desktop/core/shortcuts.h"
#include "widgets/addshortcut.h"
#include "widgets/msgdlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

namespace qor {

namespace {
// Longer dropped paths are not taken (the drop buffer of one path).
constexpr int kDropPathLimit = 2048;

// Web addresses and folders get stock icons, and a file gets the platform's icon for that file. A
// fresh provider is built on each call.
QIcon imageOf(const QString &path, TDesktopShortcuts::Kind kind)
{
    QFileIconProvider icons;
    switch (kind) {
    case TDesktopShortcuts::Kind::WebAddress:
        return icons.icon(QFileIconProvider::Network);
    case TDesktopShortcuts::Kind::Folder:
        return icons.icon(QFileIconProvider::Folder);
    case TDesktopShortcuts::Kind::File:
        break;
    }
    return icons.icon(QFileInfo(path));
}

// Gives the Image value stored in ImageRole, following the same cases as imageOf so that the
// stored number matches the icon shown.
int imageIndexOf(TDesktopShortcuts::Kind kind)
{
    switch (kind) {
    case TDesktopShortcuts::Kind::WebAddress:
        return TMyDesk::WebImage;
    case TDesktopShortcuts::Kind::Folder:
        return TMyDesk::FolderImage;
    case TDesktopShortcuts::Kind::File:
        break;
    }
    return TMyDesk::FileImage;
}
} // namespace

TMyDesk::TMyDesk(TDesktopShortcuts &shortcuts, QWidget *parent) : QWidget(parent), m_shortcuts(shortcuts)
{
    setObjectName(QStringLiteral("frmMyDesk"));
    lvMyDesk = new QListWidget(this);
    lvMyDesk->setObjectName(QStringLiteral("lvMyDesk"));
    lvMyDesk->setViewMode(QListView::IconMode);
    lvMyDesk->setIconSize(QSize(24, 24));
    lvMyDesk->setGridSize(QSize(76, 64));
    lvMyDesk->setResizeMode(QListView::Adjust);
    lvMyDesk->setMovement(QListView::Static);
    lvMyDesk->setWordWrap(true);
    lvMyDesk->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvMyDesk->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvMyDesk->setContextMenuPolicy(Qt::CustomContextMenu);
    lvMyDesk->setFrameShape(QFrame::NoFrame);
    // Files from the shell are taken; items are not dragged (this resets accepting drops).
    lvMyDesk->setDragDropMode(QAbstractItemView::NoDragDrop);
    lvMyDesk->setAcceptDrops(true);
    lvMyDesk->viewport()->setAcceptDrops(true);
    // Filters go on both the list and its viewport: key presses reach the list, while drag and
    // drop events reach the viewport, so eventFilter sees both.
    lvMyDesk->installEventFilter(this);
    lvMyDesk->viewport()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvMyDesk);

    pmShortcut = new QMenu(this);
    pmShortcut->setObjectName(QStringLiteral("pmShortcut"));
    auto add = [this](const char *name, const QString &text, void (TMyDesk::*slot)()) {
        QAction *a = pmShortcut->addAction(text, this, slot);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    N21 = add("N21", QStringLiteral("打开"), &TMyDesk::openSelected);
    pmShortcut->addSeparator();
    N23 = add("N23", QStringLiteral("添加"), &TMyDesk::N23Click);
    N19 = add("N19", QStringLiteral("删除"), &TMyDesk::N19Click);
    N24 = add("N24", QStringLiteral("重命名"), &TMyDesk::N24Click);
    // These keys only label the menu items; the key presses themselves are handled in eventFilter.
    N19->setShortcut(QKeySequence::Delete);
    N24->setShortcut(Qt::Key_F2);
    // Enabling is recomputed on each request. Open and rename need an item under the cursor, but
    // delete needs only a selection, so right-clicking empty space can still delete what is
    // selected.
    connect(lvMyDesk, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        const bool onItem = lvMyDesk->itemAt(p) != nullptr;
        N21->setEnabled(onItem);
        N19->setEnabled(!lvMyDesk->selectedItems().isEmpty());
        N24->setEnabled(onItem);
        pmShortcut->popup(lvMyDesk->viewport()->mapToGlobal(p));
    });
    connect(lvMyDesk, &QListWidget::itemDoubleClicked, this, [this] { openSelected(); });
    // itemChanged also fires when code sets an item's text or data. m_filling is true during those
    // writes, so only edits made by the user reach RenameShortcut.
    connect(lvMyDesk, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (m_filling)
            return;
        // Handled after the editor has closed: the answer may need a message box.
        const int id = item->data(IdRole).toInt();
        const QString name = item->text();
        // Only the id and the text are captured, not the item pointer, so the deferred call works
        // from the values read at the time of the edit.
        QTimer::singleShot(0, this, [this, id, name] { lvMyDeskEdited(id, name); });
    });

    // The page only mirrors TDesktopShortcuts. Every change goes through that object, and these
    // signals update the list.
    connect(&m_shortcuts, &TDesktopShortcuts::reloaded, this, &TMyDesk::LoadShortcuts);
    connect(&m_shortcuts, &TDesktopShortcuts::added, this, &TMyDesk::AddShortcutItem);
    // Finds the item by the row's id rather than by list position, then sets the caption with
    // m_filling raised so that no further rename is triggered.
    connect(&m_shortcuts, &TDesktopShortcuts::renamed, this, [this](int row) {
        const TStoredShortcut &s = m_shortcuts.shortcuts().at(row);
        if (QListWidgetItem *item = itemOfId(s.id)) {
            m_filling = true;
            item->setText(TDesktopShortcuts::captionOf(s.path, s.caption));
            m_filling = false;
        }
    });
    // When no item carries the id, itemOfId returns null and the delete does nothing.
    connect(&m_shortcuts, &TDesktopShortcuts::removed, this, [this](int id) { delete itemOfId(id); });
    LoadShortcuts();
}

// Clears the list and appends one item per model row, so after a reload item i matches model row
// i.
void TMyDesk::LoadShortcuts()
{
    lvMyDesk->clear();
    for (int i = 0; i < m_shortcuts.shortcuts().size(); ++i)
        AddShortcutItem(i);
}

// The item is made editable so that F2 or the menu can open the caption editor, even though
// NoEditTriggers keeps double-clicks from doing so. The path, id and image index are stored in the
// roles read by openSelected, itemOfId and the deletion code.
void TMyDesk::AddShortcutItem(int row)
{
    const TStoredShortcut &s = m_shortcuts.shortcuts().at(row);
    const TDesktopShortcuts::Kind kind = TDesktopShortcuts::kindOf(s.path);
    m_filling = true;
    auto *item = new QListWidgetItem(imageOf(s.path, kind), TDesktopShortcuts::captionOf(s.path, s.caption));
    item->setData(PathRole, s.path);
    item->setData(IdRole, s.id);
    item->setData(ImageRole, imageIndexOf(kind));
    item->setToolTip(PlainToolTip(s.path));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    lvMyDesk->addItem(item);
    m_filling = false;
}

// Searches linearly by IdRole and returns null when no item has the id.
QListWidgetItem *TMyDesk::itemOfId(int id) const
{
    for (int i = 0; i < lvMyDesk->count(); ++i)
        if (lvMyDesk->item(i)->data(IdRole).toInt() == id)
            return lvMyDesk->item(i);
    return nullptr;
}

// Only an Exists result shows the notice. Added rows appear through the added signal, and Blank or
// Failed results return without any message.
void TMyDesk::N23Click()
{
    TfrmAddShortcut dialog(TfrmAddShortcut::Mode::Shortcut, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int at = -1;
    if (m_shortcuts.AddShortcut(dialog.filePath(), &at) != TDesktopShortcuts::AddResult::Exists)
        return;
    ShowMessageBox(QStringLiteral("此地址快捷方式已存在。"), QStringLiteral("提示"), IconInformation, ButtonsOk);
    // On Exists, AddShortcut set at to the existing model row. Its id finds the item, which then
    // becomes the only selection and the current item.
    if (QListWidgetItem *item = itemOfId(m_shortcuts.shortcuts().at(at).id)) {
        lvMyDesk->clearSelection();
        lvMyDesk->setCurrentItem(item);
        item->setSelected(true);
    }
}

// Empty paths and paths over the limit are skipped silently. Each path already present gets its
// own message box, so dropping three known files shows three boxes.
void TMyDesk::dropPaths(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (path.isEmpty() || path.size() > kDropPathLimit)
            continue;
        if (m_shortcuts.AddShortcut(path) == TDesktopShortcuts::AddResult::Exists)
            ShowMessageBox(QStringLiteral("“") + path + QStringLiteral("”快捷方式已存在！"), QStringLiteral("提示"),
                           IconInformation, ButtonsOk);
    }
}

// Opens only the current item, and only while it is also selected, so other selected items are not
// opened. Example: after a Ctrl-click deselects the current item, nothing opens.
void TMyDesk::openSelected()
{
    QListWidgetItem *item = lvMyDesk->currentItem();
    if (!item || !item->isSelected())
        return;
    QDesktopServices::openUrl(TDesktopShortcuts::openUrlOf(item->data(PathRole).toString())); // errors ignored
}

// The text the user commits comes back through itemChanged and then lvMyDeskEdited.
void TMyDesk::N24Click()
{
    if (QListWidgetItem *item = lvMyDesk->currentItem())
        lvMyDesk->editItem(item);
}

// The user confirms once for the whole selection. Ids are collected before DeleteShortcuts because
// the removed signal deletes the very items held in the selection.
void TMyDesk::N19Click()
{
    const QList<QListWidgetItem *> selected = lvMyDesk->selectedItems();
    if (selected.isEmpty())
        return;
    if (!ShowMessageBox(QStringLiteral("确定删除选中的文件快捷方式？"), QStringLiteral("询问"), IconQuestion,
                        ButtonsOkCancel))
        return;
    QList<int> ids;
    for (const QListWidgetItem *item : selected)
        ids << item->data(IdRole).toInt();
    m_shortcuts.DeleteShortcuts(ids);
}

// On failure the model still holds the old caption, because RenameShortcut changes the cache only
// after the store accepts. m_filling keeps this restore from starting another rename.
void TMyDesk::lvMyDeskEdited(int id, const QString &name)
{
    const TDesktopShortcuts::RenameResult result = m_shortcuts.RenameShortcut(id, name);
    if (result == TDesktopShortcuts::RenameResult::Renamed)
        return;
    ShowMessageBox(result == TDesktopShortcuts::RenameResult::TooLong ? QStringLiteral("新名称长度超长，重命名失败！")
                                                                      : QStringLiteral("重命名失败！"),
                   QStringLiteral("提示"), IconInformation, ButtonsOk);
    // The old caption returns.
    for (const TStoredShortcut &s : m_shortcuts.shortcuts())
        if (s.id == id)
            if (QListWidgetItem *item = itemOfId(id)) {
                m_filling = true;
                item->setText(TDesktopShortcuts::captionOf(s.path, s.caption));
                m_filling = false;
            }
}

bool TMyDesk::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched != lvMyDesk) // an open caption editor gets its own keys
            break;
        // Delete and F2 are consumed so that the list does not also act on them.
        if (key->key() == Qt::Key_Delete) {
            N19Click();
            return true;
        }
        if (key->key() == Qt::Key_F2) {
            N24Click();
            return true;
        }
        break;
    }
    // Accepts any drag carrying URLs, including non-local ones. Only local files are kept when the
    // drop happens.
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    // Non-local URLs are dropped here. Native separators keep repeated drops of the same file
    // equal under the exact-match duplicate check. The drop is accepted even when no local path
    // remains.
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        QStringList paths;
        for (const QUrl &url : drop->mimeData()->urls())
            if (url.isLocalFile())
                paths << QDir::toNativeSeparators(url.toLocalFile());
        drop->acceptProposedAction();
        dropPaths(paths);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qor
