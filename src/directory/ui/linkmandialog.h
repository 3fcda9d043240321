// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/core/phonebook.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qor {

// The contact dialog: the caller fills Record (and the group lists) before
// showing it and reads Record after OK.
class TfrmLinkman : public QDialog {
    Q_OBJECT
public:
    TfrmLinkman(bool adding, const TLinkManInfo &record, const QStringList &bigGroups, const QStringList &smallGroups,
                QWidget *parent = nullptr);

    TLinkManInfo Record;

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    void btnAddClick();
    void btnEditClick();
    void startEditing(QTreeWidgetItem *row);
    void deleteRows(const QList<QTreeWidgetItem *> &rows);
    void showNumberMenu(const QPoint &pos);

    QLineEdit *edtName = nullptr;
    QDateEdit *dedtBirthday = nullptr;
    QLineEdit *edtAddNumber = nullptr;
    QCheckBox *CheckBox = nullptr;
    QToolButton *btnAdd = nullptr;
    QToolButton *btnEdit = nullptr;
    QTreeWidget *lvNumberList = nullptr;
    QComboBox *cbbSex = nullptr;
    QComboBox *cbbGroup = nullptr;
    QComboBox *cbbGroup2 = nullptr;
    QLineEdit *edtEMail = nullptr;
    QPlainTextEdit *cxMemo = nullptr;
    QTreeWidgetItem *m_editing = nullptr; // the number row loaded for editing
};

} // namespace qor
