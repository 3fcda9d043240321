// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/ui/directorydialogs.h"

#include "widgets/msgdlg.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace qor {

namespace {

// The selected filter is compared with these strings by value, so the dialogs must be given
// exactly these strings.
const QString kXlsFilter = QStringLiteral("EXCEL[*.xls] (*.xls)");
const QString kXlsxFilter = QStringLiteral("EXCEL 2007[*.xlsx] (*.xlsx)");

} // namespace

QString chooseSpreadsheetToOpen(QWidget *parent)
{
    // The .xls filter is listed first, so it is the default. A cancelled dialog returns an empty
    // string.
    return QFileDialog::getOpenFileName(parent, QStringLiteral("打开"), QString(),
                                        kXlsFilter + QStringLiteral(";;") + kXlsxFilter);
}

std::optional<TSpreadsheetChoice> chooseSpreadsheetToSave(QWidget *parent, const QString &proposedName)
{
    QFileDialog dialog(parent, QStringLiteral("保存"), QDir::home().filePath(proposedName),
                       kXlsFilter + QStringLiteral(";;") + kXlsxFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The extension follows the filter by the export's own rule, not the dialog's.
    dialog.setDefaultSuffix(QString());
    // A file name made only of spaces is treated the same as a cancelled dialog.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().value(0).trimmed().isEmpty())
        return std::nullopt;
    // xlsxFilter is true only when the .xlsx filter text was selected; the .xls filter or anything
    // else gives false.
    return TSpreadsheetChoice{dialog.selectedFiles().value(0), dialog.selectedNameFilter() == kXlsxFilter};
}

void saveDirectoryTemplate(QWidget *parent, TDirectoryTemplate which)
{
    // Templates are offered only as .xlsx. Cancelling returns without a message, and a failure
    // shows the reason SaveTemplate gave.
    const QString chosen = QFileDialog::getSaveFileName(parent, QStringLiteral("保存"),
                                                        QDir::home().filePath(TDirectory::templateFileName(which)),
                                                        QStringLiteral("EXCEL 2007[*.xlsx] (*.xlsx)"));
    if (chosen.isEmpty())
        return;
    QString why;
    if (!TDirectory::SaveTemplate(which, chosen, why))
        ShowMessageBox(QStringLiteral("文件保存失败！\n%1").arg(why), QStringLiteral("错误"), IconError, ButtonsOk);
}

void showDirectoryNotice(const TDirectoryNotice &notice)
{
    if (notice.text.isEmpty())
        return;
    ShowMessageBox(notice.text, notice.caption,
                   notice.icon == TDirectoryNotice::Icon::Error ? IconError : IconInformation, ButtonsOk);
}

bool askDirectoryQuestion(const QString &text)
{
    return ShowMessageBox(text, QStringLiteral("询问"), IconQuestion, ButtonsOkCancel);
}

void showDirectoryHint(const QString &text)
{
    ShowMessageBox(text, QStringLiteral("提示"), IconInformation, ButtonsOk);
}

TDirectoryNotice withBusyCursor(const std::function<TDirectoryNotice()> &work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The work runs synchronously on the calling thread, so no events are processed here until it
    // returns. The notice is passed through unchanged.
    const TDirectoryNotice notice = work();
    QApplication::restoreOverrideCursor();
    return notice;
}

} // namespace qor
