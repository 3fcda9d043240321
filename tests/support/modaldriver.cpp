#include "modaldriver.h"

#include "widgets/msgdlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

namespace qor::test {

void answerModal(const std::function<bool(QWidget *)> &drive)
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
    auto last = std::make_shared<QPointer<QWidget>>();
    QObject::connect(poll, &QTimer::timeout, [poll, left, last] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == last->data())
            return;
        *last = dialog;
        const QString path = left->takeFirst();
        if (left->isEmpty()) {
            poll->stop();
            poll->deleteLater();
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(QFileInfo(path).absolutePath());
        dialog->selectFile(QFileInfo(path).fileName());
        static_cast<QDialog *>(dialog)->accept();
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
