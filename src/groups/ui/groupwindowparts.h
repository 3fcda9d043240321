// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/builders.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace qor::groupui {

// GBK bytes the group card carries on the wire.
constexpr int kNameLength = 20;
constexpr int kPasswordLength = 10;
constexpr int kTextLength = 80;

QLabel *label(QWidget *parent, const QString &text);
QPushButton *button(QWidget *parent, const char *name, const QString &text);
using ::qor::lineEdit;
// A group name field: typed spaces are not taken.
QLineEdit *nameEdit(QWidget *parent, const char *name);
// A password field, masked with "*".
QLineEdit *passwordEdit(QWidget *parent, const char *name);
using ::qor::gbkMemo;

// The frame colour for the window, the content colour for lists, memos and edit boxes.
void applyColours(QWidget *window);
// A "提示" message: information icon, one OK button.
void showTip(const QString &text);

} // namespace qor::groupui
