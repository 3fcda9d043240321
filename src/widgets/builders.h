// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <Qt>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace qor {

// Small makers for the controls windows build by hand: each named for tests
// and scripts, labels never reading their text as markup.

// How a dialog sits on the desktop: over its parent, or as a window of its
// own with a task-bar button.
enum class DialogFrame { OverParent, OwnTaskButton };
// A dialog's title bar holds only a close button: the window manager offers
// no minimise or maximise for it.
Qt::WindowFlags dialogFlags(DialogFrame frame = DialogFrame::OverParent);

// A flat button with a caption and a tool tip.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &tip);
// A label showing text as it stands; name may be null.
QLabel *plainLabel(QWidget *parent, const char *name, const QString &text = QString());
QPushButton *pushButton(QWidget *parent, const char *name, const QString &text);
// A one-line field of at most maxLength characters.
QLineEdit *lineEdit(QWidget *parent, const char *name, int maxLength);
// A memo that keeps at most maxLength characters.
QPlainTextEdit *memo(QWidget *parent, const char *name, int maxLength);
// The same for text sent in a wire field: at most maxBytes GBK bytes.
QLineEdit *gbkLineEdit(QWidget *parent, const char *name, int maxBytes);
QPlainTextEdit *gbkMemo(QWidget *parent, const char *name, int maxBytes);

} // namespace qor
