// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/chatfontdialog.h"

#include "widgets/builders.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qor {

namespace {

QCheckBox *styleBox(QWidget *parent, const char *name, const QString &text, bool on)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(on);
    return c;
}

QIcon swatch(const QColor &colour)
{
    QPixmap p(16, 16);
    p.fill(colour);
    QPainter(&p).drawRect(0, 0, 15, 15);
    return QIcon(p);
}

} // namespace

TfrmChatFont::TfrmChatFont(const QFont &font, const QColor &colour, QWidget *parent)
    : QDialog(parent, dialogFlags()), m_family(font.family()), m_colour(colour)
{
    setObjectName(QStringLiteral("frmChatFont"));
    setWindowTitle(QStringLiteral("字体设置"));
    cbFontName = new QFontComboBox(this);
    cbFontName->setObjectName(QStringLiteral("cbFontName"));
    cbFontName->setCurrentFont(font);
    sbFontSize = new QSpinBox(this);
    sbFontSize->setObjectName(QStringLiteral("sbFontSize"));
    sbFontSize->setRange(5, 72);
    sbFontSize->setValue(font.pointSize() > 0 ? font.pointSize() : 9);
    cbBold = styleBox(this, "cbBold", QStringLiteral("粗体"), font.bold());
    cbItalic = styleBox(this, "cbItalic", QStringLiteral("斜体"), font.italic());
    cbUnderline = styleBox(this, "cbUnderline", QStringLiteral("下划线"), font.underline());
    cbStrikeOut = styleBox(this, "cbStrikeOut", QStringLiteral("删除线"), font.strikeOut());
    btnFontColor = pushButton(this, "btnFontColor", QStringLiteral("颜色"));
    btnFontColor->setAutoDefault(false);
    lblPreview = plainLabel(this, "lblPreview", QStringLiteral("AaBbYyZz 微软中文"));
    lblPreview->setAlignment(Qt::AlignCenter);
    lblPreview->setMinimumSize(260, 60);
    lblPreview->setFrameShape(QFrame::StyledPanel);
    lblPreview->setAutoFillBackground(true);

    auto *styles = new QHBoxLayout;
    for (QCheckBox *c : {cbBold, cbItalic, cbUnderline, cbStrikeOut})
        styles->addWidget(c);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("字体"), cbFontName);
    form->addRow(QStringLiteral("字号"), sbFontSize);
    form->addRow(QStringLiteral("字形"), styles);
    form->addRow(QStringLiteral("颜色"), btnFontColor);
    form->addRow(QStringLiteral("预览"), lblPreview);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btnOK"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);
    theme::applyDialogColours(this);

    connect(cbFontName, &QFontComboBox::currentFontChanged, this, [this](const QFont &f) {
        m_family = f.family();
        updatePreview();
    });
    connect(sbFontSize, &QSpinBox::valueChanged, this, &TfrmChatFont::updatePreview);
    for (QCheckBox *c : {cbBold, cbItalic, cbUnderline, cbStrikeOut})
        connect(c, &QCheckBox::toggled, this, &TfrmChatFont::updatePreview);
    connect(btnFontColor, &QPushButton::clicked, this, &TfrmChatFont::chooseColour);
    setColour(colour);
}

QFont TfrmChatFont::chosenFont() const
{
    QFont f(m_family);
    f.setPointSize(sbFontSize->value());
    f.setBold(cbBold->isChecked());
    f.setItalic(cbItalic->isChecked());
    f.setUnderline(cbUnderline->isChecked());
    f.setStrikeOut(cbStrikeOut->isChecked());
    return f;
}

void TfrmChatFont::setColour(const QColor &colour)
{
    if (!colour.isValid())
        return;
    m_colour = colour.toRgb();
    btnFontColor->setIcon(swatch(m_colour));
    updatePreview();
}

void TfrmChatFont::chooseColour()
{
    auto *dialog = new QColorDialog(m_colour, this);
    dialog->setObjectName(QStringLiteral("dlgFontColor"));
    dialog->setWindowTitle(QStringLiteral("颜色"));
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, &TfrmChatFont::setColour);
    dialog->open();
}

void TfrmChatFont::updatePreview()
{
    lblPreview->setFont(chosenFont());
    QPalette p = lblPreview->palette();
    p.setColor(QPalette::WindowText, m_colour);
    p.setColor(QPalette::Window, Qt::white);
    lblPreview->setPalette(p);
}

} // namespace qor
