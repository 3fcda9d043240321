// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/core/directory.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace qor {

// What a page shows of its spreadsheet import: a progress bar under the
// list while the file is read and its rows are stored, and the import's
// message at the end. Hidden while no import of its kind runs.
class TImportStatus : public QWidget {
    Q_OBJECT
public:
    TImportStatus(TDirectory &directory, TDirectoryImport kind, QWidget *parent = nullptr);

    // Starts importing path; a second import while one runs is refused with a hint.
    void start(const QString &path);
    QProgressBar *bar() const { return m_bar; }

private:
    void progressed(TDirectoryImport kind, int stored, int total);
    void finished(TDirectoryImport kind, const TDirectoryNotice &notice);

    TDirectory &m_directory;
    TDirectoryImport m_kind;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
};

} // namespace qor
