// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/browseforfolder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

namespace qor {

bool BrowseForFolder(const QString &title, const QString &root, QString &folder, QWidget *owner)
{
    // A preselection that is not an existing folder is dropped, so the dialog opens with nothing
    // selected.
    if (!QFileInfo(folder).isDir())
        folder.clear();
    QString start = root;
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!QFileInfo(start).isDir())
        start = QDir::homePath();

    QFileDialog dialog(owner, title, start);
    dialog.setObjectName(QStringLiteral("BrowseForFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    // DontUseNativeDialog selects Qt's own widget dialog, which takes the modality, stay-on-top
    // flag and geometry set here.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Every other window of the program waits for it.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (!folder.isEmpty()) {
        const QFileInfo chosen(folder);
        // The dialog opens in the preselected folder's parent, with that folder selected.
        dialog.setDirectory(chosen.absolutePath());
        dialog.selectFile(chosen.fileName());
    }
    if (QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The dialog is at least 520x380 and is centred in the screen's available area, not over
        // the owner.
        const QSize size = dialog.sizeHint().expandedTo(QSize(520, 380));
        dialog.setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The path uses native separators. If the dialog is cancelled, folder keeps the value it had
    // after the existence check.
    folder = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    return true;
}

} // namespace qor
