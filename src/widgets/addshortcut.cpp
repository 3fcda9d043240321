// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/addshortcut.h"

#include "widgets/builders.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {
const QStringList &shareCategories()
{
    // This is a function-local static built on the first call. Its order is the combo box's order,
    // and its last entry is the fallback in setCategory.
    static const QStringList c{QStringLiteral("办公共享"), QStringLiteral("软件共享"), QStringLiteral("音乐共享"),
                               QStringLiteral("游戏共享"), QStringLiteral("其他共享")};
    return c;
}
} // namespace

// Both modes build every widget; visibility then shows either the path row with its browse button
// or the category combo. The mode cannot change later.
TfrmAddShortcut::TfrmAddShortcut(Mode mode, QWidget *parent) : QDialog(parent, dialogFlags()), m_mode(mode)
{
    setObjectName(QStringLiteral("frmAddShortcut"));
    setWindowTitle(QStringLiteral("添加快捷方式"));
    const bool shortcut = mode == Mode::Shortcut;
    Label1 = plainLabel(this, "Label1", shortcut ? QStringLiteral("请输入网址或文件路径") : QStringLiteral("类型选择"));
    edtFilePath = new QLineEdit(this);
    edtFilePath->setObjectName(QStringLiteral("edtFilePath"));
    btnBrowse = toolButton(this, "btnBrowse", QStringLiteral("..."), QStringLiteral("浏览"));
    cbbFileType = new QComboBox(this);
    cbbFileType->setObjectName(QStringLiteral("cbbFileType"));
    cbbFileType->addItems(shareCategories());
    btnOK = pushButton(this, "btnOK", QStringLiteral("确定"));
    btnCancel = pushButton(this, "btnCancel", QStringLiteral("取消"));
    // As the default button, OK is triggered when Enter is pressed in the dialog.
    btnOK->setDefault(true);

    auto *input = new QHBoxLayout;
    input->addWidget(edtFilePath, 1);
    input->addWidget(btnBrowse);
    // The path field and the combo both stretch in the same row; one of them is always hidden, so
    // the visible one takes the width.
    input->addWidget(cbbFileType, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(input);
    layout->addLayout(buttons);

    edtFilePath->setVisible(shortcut);
    btnBrowse->setVisible(shortcut);
    cbbFileType->setVisible(!shortcut);
    // Only the width is fixed per mode; the height follows the layout.
    setFixedWidth(shortcut ? 448 : 238);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Return in the path field accepts the dialog directly, the same as OK.
    connect(edtFilePath, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(btnBrowse, &QToolButton::clicked, this, [this] {
        // An empty result means the file dialog was cancelled, so the path already typed is kept.
        const QString chosen = QFileDialog::getOpenFileName(this);
        if (!chosen.isEmpty())
            edtFilePath->setText(chosen);
    });
}

QString TfrmAddShortcut::filePath() const
{
    return edtFilePath->text();
}

QString TfrmAddShortcut::category() const
{
    return cbbFileType->currentText();
}

void TfrmAddShortcut::setCategory(const QString &category)
{
    const int at = cbbFileType->findText(category);
    // Text not in the list selects the last entry; for example, an unknown category selects
    // "其他共享".
    cbbFileType->setCurrentIndex(at >= 0 ? at : cbbFileType->count() - 1);
}

void TfrmAddShortcut::showEvent(QShowEvent *e)
{
    // The theme colours are applied on every show: the frame colour for the dialog background and
    // the content colour as the base of both input widgets.
    QPalette frame = palette();
    frame.setColor(QPalette::Window, theme::kFrame);
    setPalette(frame);
    setAutoFillBackground(true);
    for (QWidget *w : {static_cast<QWidget *>(edtFilePath), static_cast<QWidget *>(cbbFileType)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, theme::kContent);
        w->setPalette(p);
    }
    // The path is cleared on every show, so a dialog that is shown again never opens with the
    // previous path.
    edtFilePath->clear();
    QDialog::showEvent(e);
}

} // namespace qor
