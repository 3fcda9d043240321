// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qor {

// The small dialog that adds a desktop shortcut (a path or web address) or,
// in its second mode, chooses a share category. Lives on the GUI thread.
class TfrmAddShortcut : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Shortcut, ShareCategory };

    explicit TfrmAddShortcut(Mode mode, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    // The typed or browsed path (shortcut mode).
    QString filePath() const;
    // The chosen category (share-category mode); set preselects it.
    QString category() const;
    void setCategory(const QString &category);

protected:
    void showEvent(QShowEvent *e) override;

private:
    Mode m_mode;
    QLabel *Label1 = nullptr;
    QLineEdit *edtFilePath = nullptr;
    QToolButton *btnBrowse = nullptr;
    QComboBox *cbbFileType = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace qor
