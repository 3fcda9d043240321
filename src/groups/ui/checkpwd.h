// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace qor {

// "密码确认": who the user is in a group ("群主", "管理员" or "成员"), proved
// by the group's password for the first two. Lives on the GUI thread.
class TfrmCheckPwd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCheckPwd(const TGroupCard &card, QWidget *parent = nullptr);

    // The level chosen (0 owner, 1 administrator, 2 member), -1 when cancelled.
    int level() const { return m_level; }
    // Shows the dialog modally for card; the level, or -1.
    static int Execute(const TGroupCard &card, QWidget *parent = nullptr);

    void btnOKClick();

private:
    int chosenLevel() const;

    TGroupCard m_card;
    int m_level = -1;
    QRadioButton *rbOwner = nullptr;
    QRadioButton *rbAdmin = nullptr;
    QRadioButton *rbMember = nullptr;
    QLineEdit *edtPassword = nullptr;
};

} // namespace qor
