// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/sendfilelist.h"

#include "common/gbk.h"
#include "common/plaintext.h"
#include "widgets/browseforfolder.h"
#include "widgets/msgdlg.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace qor {

namespace {

const QString kHint = QStringLiteral("提示");

// Collects the local-file paths of drag data. It returns an empty list for null data or data
// without URLs. It skips non-local URLs, empty paths and paths longer than kMaxDroppedPathBytes.
// Each kept path is normalised with cleanPath, so "/a/./b/" becomes "/a/b".
QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        QString path = url.toLocalFile();
        // Length is measured in GBK bytes, not characters. A path of 1,100 Chinese characters is
        // about 2,200 bytes, so it is left out here silently, without the "too long" message that
        // AddPath would show.
        if (path.isEmpty() || toGbk(path).size() > TSendFileList::kMaxDroppedPathBytes)
            continue;
        paths << QDir::cleanPath(path);
    }
    return paths;
}

} // namespace

// Three columns hold name, type and path, and the path column stretches. The "删除" pop-up is built
// once and reused.
TSendFileList::TSendFileList(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("lvSendFile"));
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("类型"), QStringLiteral("路径")});
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
    setColumnWidth(0, 110);
    setColumnWidth(1, 40);
    setContextMenuPolicy(Qt::CustomContextMenu);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmSendFile"));
    QAction *del = menu->addAction(QStringLiteral("删除"), this, &TSendFileList::NDelFileClick);
    del->setObjectName(QStringLiteral("NDelFile"));
    connect(this, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint &at) {
        // The menu opens only when there is a selection, so "删除" never runs on nothing from the
        // mouse.
        if (!selectedItems().isEmpty())
            menu->popup(viewport()->mapToGlobal(at));
    });
}

// Adds the view row only; callers must keep m_items in step so that view row i matches m_items[i].
// Folder items get the generic folder icon, and files get the icon the system gives their path.
void TSendFileList::appendRow(const TFileOffers::Item &item)
{
    const bool folder = item.type == TFileOffers::kFolderType;
    auto *row = new QTreeWidgetItem(this, {item.caption, item.type, item.path});
    // A single icon provider is built on first use and shared by every call.
    static const QFileIconProvider icons;
    row->setIcon(0, folder ? icons.icon(QFileIconProvider::Folder) : icons.icon(QFileInfo(item.path)));
    row->setToolTip(0, PlainToolTip(item.path));
}

// Clears the items and the rows together and reports a count of zero.
void TSendFileList::clearItems()
{
    m_items.clear();
    clear();
    emit rowsChanged(0);
}

bool TSendFileList::AddPath(const QString &path)
{
    TFileOffers::Item item;
    // CheckAdd judges the path against the current items. Only Added changes m_items and the view,
    // which keeps the two parallel. A duplicate is refused without a message.
    switch (TFileOffers::CheckAdd(m_items, path, &item)) {
    case TFileOffers::AddResult::Added:
        m_items.append(item);
        appendRow(item);
        emit rowsChanged(int(m_items.size()));
        return true;
    case TFileOffers::AddResult::Duplicate:
        return false;
    case TFileOffers::AddResult::TooLong:
        ShowMessageBox(QStringLiteral("【 ") + path + QStringLiteral(" 】\n\n 文件名称过长！"), kHint, IconInformation,
                       ButtonsOk);
        return false;
    case TFileOffers::AddResult::Unreadable:
        ShowMessageBox(QStringLiteral("‘") + path + QStringLiteral("’ 文件已打开，不能发送！"), kHint, IconInformation,
                       ButtonsOk);
        return false;
    case TFileOffers::AddResult::WholeDisk:
        ShowMessageBox(QStringLiteral("不能发送整个硬盘！"), kHint, IconInformation, ButtonsOk);
        return false;
    }
    // Reached only if CheckAdd returns a value not listed above.
    return false;
}

void TSendFileList::btnFileClick()
{
    QFileDialog dialog(window(), QStringLiteral("打开"), m_lastFolder);
    dialog.setObjectName(QStringLiteral("dlgOpenFile"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("所有文件 (*)"));
    // A cancel, or no chosen file, leaves everything unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The chosen file's folder is remembered, so the next dialog opens there.
    m_lastFolder = QFileInfo(path).absolutePath();
    AddPath(path);
}

void TSendFileList::btnFolderClick()
{
    QString folder = m_lastFolder;
    // The chooser starts at the last folder and writes the choice back into folder. A false result
    // means it was cancelled.
    if (!BrowseForFolder(QStringLiteral("选择操作目录"), QString(), folder, window()))
        return;
    const QString clean = QDir::cleanPath(folder);
    // "/" or any other root, such as a drive root, is refused here before AddPath. m_lastFolder is
    // left unchanged so the user can choose again.
    if (clean == QLatin1String("/") || QFileInfo(clean).isRoot()) {
        ShowMessageBox(QStringLiteral("不能发送整个硬盘，请重新选择！"), kHint, IconInformation, ButtonsOk);
        return;
    }
    m_lastFolder = clean;
    AddPath(clean);
}

bool TSendFileList::acceptsDrop(const QMimeData *data)
{
    return !localPaths(data).isEmpty();
}

void TSendFileList::AddDropped(const QMimeData *data)
{
    for (const QString &path : localPaths(data))
        AddPath(path);
}

// Enter and Move events are accepted when the data holds at least one usable local path, which
// shows the user a drop is possible. Drop also adds every path. A false result leaves the event to
// the caller's normal handling.
bool TSendFileList::TakeDrop(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The cast is valid for DragEnter too, because QDragEnterEvent derives from
        // QDragMoveEvent.
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (!acceptsDrop(e->mimeData()))
            return false;
        e->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        if (!acceptsDrop(e->mimeData()))
            return false;
        e->acceptProposedAction();
        AddDropped(e->mimeData());
        return true;
    }
    default:
        return false;
    }
}

void TSendFileList::NDelFileClick()
{
    QList<int> rows;
    for (QTreeWidgetItem *item : selectedItems())
        rows << indexOfTopLevelItem(item);
    if (rows.isEmpty())
        return;
    // Indexes are removed highest first, so each removal leaves the indexes still waiting
    // unchanged. With rows 1 and 3 selected, row 3 goes first and then row 1. In ascending order,
    // removing row 1 first would shift the old row 3 into index 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int row : std::as_const(rows)) {
        // The same index is used in m_items and in the view, which relies on the two lists being
        // parallel.
        m_items.removeAt(row);
        delete takeTopLevelItem(row);
    }
    emit rowsChanged(int(m_items.size()));
}

void TSendFileList::keyPressEvent(QKeyEvent *e)
{
    // Delete removes the selected rows; every other key gets the tree's normal handling.
    if (e->key() == Qt::Key_Delete) {
        NDelFileClick();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

} // namespace qor
