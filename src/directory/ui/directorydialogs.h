// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/core/directory.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qor {

// What the phone book and extension list pages share: their spreadsheet file
// dialogs, the templates, and showing what an operation tells the user.

// The spreadsheet to import; empty when the dialog was cancelled.
QString chooseSpreadsheetToOpen(QWidget *parent);

struct TSpreadsheetChoice {
    QString path;      // as chosen, without any extension added
    bool xlsxFilter{}; // the second filter (.xlsx) was chosen
};
std::optional<TSpreadsheetChoice> chooseSpreadsheetToSave(QWidget *parent, const QString &proposedName);

// Offers the built-in template for saving and writes it unchanged.
void saveDirectoryTemplate(QWidget *parent, TDirectoryTemplate which);

// A message box for the notice; nothing when it has no text.
void showDirectoryNotice(const TDirectoryNotice &notice);
// A question with OK and Cancel; true for OK.
bool askDirectoryQuestion(const QString &text);
void showDirectoryHint(const QString &text);

// Runs a spreadsheet import or export with the busy cursor shown.
TDirectoryNotice withBusyCursor(const std::function<TDirectoryNotice()> &work);

} // namespace qor
