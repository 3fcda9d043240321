// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/builders.h"

#include "widgets/textlimit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace qor {

Qt::WindowFlags dialogFlags(DialogFrame frame)
{
    // The customize hint stops Qt and the window manager from adding their
    // default buttons to a top-level window.
    const Qt::WindowFlags type = frame == DialogFrame::OwnTaskButton ? Qt::Window : Qt::Dialog;
    // Qt::Window gives the OwnTaskButton frame a top-level window of its own, while Qt::Dialog
    // keeps it tied to its parent.
    return type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    // With auto-raise, the button is drawn flat until the pointer hovers over it.
    b->setAutoRaise(true);
    return b;
}

QLabel *plainLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    // A null name leaves the object name unset.
    if (name)
        l->setObjectName(QLatin1String(name));
    // With plain text format, text such as "<b>" is shown literally instead of as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton *pushButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLineEdit *lineEdit(QWidget *parent, const char *name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    return e;
}

QPlainTextEdit *memo(QWidget *parent, const char *name, int maxLength)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    // Tab moves the focus instead of inserting a tab character.
    m->setTabChangesFocus(true);
    // The cap itself is applied through limitText from textlimit.h.
    limitText(m, maxLength, oneUnit);
    return m;
}

QLineEdit *gbkLineEdit(QWidget *parent, const char *name, int maxBytes)
{
    // maxBytes doubles as the character limit: every GBK character takes at least one byte, so no
    // more characters than bytes can fit. limitGbkBytes then enforces the byte count.
    QLineEdit *e = lineEdit(parent, name, maxBytes);
    limitGbkBytes(e, maxBytes);
    return e;
}

QPlainTextEdit *gbkMemo(QWidget *parent, const char *name, int maxBytes)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setTabChangesFocus(true);
    // Unlike memo, no character cap is set here; the GBK byte limit alone bounds the text.
    limitGbkBytes(m, maxBytes);
    return m;
}

} // namespace qor
