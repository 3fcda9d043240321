// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/ui/groupwindowparts.h"

#include "widgets/msgdlg.h"
#include "widgets/textlimit.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextCursor>

namespace qor::groupui {

// Plain text format makes a caption or user-supplied text that contains markup show literally
// instead of being read as rich text.
QLabel *label(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Without this, a button in a dialog can become the default one while focused and be clicked
    // by Return typed in an edit box.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *nameEdit(QWidget *parent, const char *name)
{
    QLineEdit *e = lineEdit(parent, name, kNameLength);
    // Any text containing a space fails the pattern and is refused, so neither typed nor pasted
    // spaces get in; limitGbkBytes then caps the text at kNameLength GBK bytes.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^ ]*")), e));
    limitGbkBytes(e, kNameLength);
    return e;
}

QLineEdit *passwordEdit(QWidget *parent, const char *name)
{
    QLineEdit *e = gbkLineEdit(parent, name, kPasswordLength);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

void applyColours(QWidget *window)
{
    const WindowColour w = windowColour();
    // A window colour with all three channels zero counts as unset and falls back to
    // theme::kFrame; any nonzero channel, e.g. (0, 0, 1), is used as given.
    const QColor frame = (w.red || w.green || w.blue) ? QColor(w.red, w.green, w.blue) : theme::kFrame;
    // A plain QWidget paints a style sheet background only with this attribute set.
    window->setAttribute(Qt::WA_StyledBackground);
    // The "#name" selector limits the frame colour to the window itself, so the window must have
    // its object name before this is called; echoMode 2 is QLineEdit::Password, whose mask
    // character is set here.
    window->setStyleSheet(QStringLiteral("#%1 { background: %2; }"
                                         "QLineEdit, QPlainTextEdit, QTreeWidget, QTreeView"
                                         " { background: %3; border: 1px solid %4; }"
                                         "QLineEdit[echoMode=\"2\"] { lineedit-password-character: 42; }")
                              .arg(window->objectName(), frame.name(), theme::kContent.name(), theme::kBorder.name()));
}

void showTip(const QString &text)
{
    ShowMessageBox(text, QStringLiteral("提示"), IconInformation, ButtonsOk);
}

} // namespace qor::groupui
