// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace qor {

// Small makers for the controls windows build by hand: each named for tests
// and scripts, labels never reading their text as markup.

// A flat button with a caption and a tool tip.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &tip);
// A label showing text as it stands; name may be null.
QLabel *plainLabel(QWidget *parent, const char *name, const QString &text = QString());
QPushButton *pushButton(QWidget *parent, const char *name, const QString &text);
// A one-line field of at most maxLength characters.
QLineEdit *lineEdit(QWidget *parent, const char *name, int maxLength);
// A memo that keeps at most maxLength characters.
QPlainTextEdit *memo(QWidget *parent, const char *name, int maxLength);

} // namespace qor
