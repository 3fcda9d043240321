// SPDX-License-Identifier: GPL-3.0-or-later
#include "modaldriver.h"

#include "widgets/msgdlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

namespace qor::test {

namespace {
// Polls the active modal window until drive took one; then it goes.
QTimer *pollModal(const std::function<bool(QWidget *)> &drive)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, drive] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || !drive(w))
            return;
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
    return poll;
}
} // namespace

void answerModal(const std::function<bool(QWidget *)> &drive)
{
    pollModal(drive);
}

ModalDriver driveModal(const std::function<bool(QWidget *)> &drive)
{
    return ModalDriver(pollModal(drive));
}

void answerMessageBox(bool ok, QString *text)
{
    answerModal([ok, text](QWidget *w) {
        auto *dlg = qobject_cast<TfrmDlg *>(w);
        if (!dlg)
            return false;
        if (text)
            *text = dlg->findChild<QLabel *>(QStringLiteral("pnlText"))->text();
        if (ok)
            dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        else
            QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, Qt::Key_Escape);
        return true;
    });
}

void answerFileDialog(const QString &path)
{
    answerFileDialogs({path});
}

void answerFileDialogs(const QStringList &paths)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    auto left = std::make_shared<QStringList>(paths);
    auto last = std::make_shared<QPointer<QFileDialog>>();
    auto lastPath = std::make_shared<QString>();
    const auto answer = [](QFileDialog *dialog, const QString &path) {
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(QFileInfo(path).absolutePath());
        dialog->selectFile(QFileInfo(path).fileName());
        // selectFile leaves the name field alone while it has the focus, which it gets when
        // the window is activated, sooner or later: the field is what accept() reads.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(path).absoluteFilePath());
        static_cast<QDialog *>(dialog)->accept();
    };
    QObject::connect(poll, &QTimer::timeout, [poll, left, last, lastPath, answer] {
        if (left->isEmpty() && !last->isNull() && !last->data()->isVisible()) {
            // The last answer is done once its dialog has closed.
            poll->stop();
            poll->deleteLater();
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (dialog == last->data()) {
            // Answered but still open (a busy machine, a dialog not ready yet): again.
            answer(dialog, *lastPath);
            return;
        }
        if (left->isEmpty())
            return;
        *last = dialog;
        *lastPath = left->takeFirst();
        if (left->isEmpty())
            poll->setParent(dialog); // a dialog on the caller's stack takes the poll with it
        answer(dialog, *lastPath);
    });
    poll->start();
}

void answerMessageBoxes(const QList<bool> &answers, QStringList *texts)
{
    auto left = std::make_shared<QList<bool>>(answers);
    auto last = std::make_shared<QPointer<QWidget>>();
    answerModal([=](QWidget *w) {
        auto *dlg = qobject_cast<TfrmDlg *>(w);
        if (!dlg || dlg == last->data())
            return false;
        *last = dlg;
        texts->append(dlg->findChild<QLabel *>(QStringLiteral("pnlText"))->text());
        if (left->takeFirst())
            dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        else
            dlg->reject();
        return left->isEmpty();
    });
}

} // namespace qor::test
