// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qor {

class TQorClient;

// "修改群资料": a copy of a group's card, editable by level: the owner (0)
// everything the administrator may plus the owner password, the
// administrator (1) the name, the administrator password, the announcement
// and the introduction; a member (2) reads only. Lives on the GUI thread.
class TfrmGroupInfo : public QDialog {
    Q_OBJECT
public:
    TfrmGroupInfo(TQorClient &session, const TGroupCard &card, int level, QWidget *parent = nullptr);

    int level() const { return m_level; }
    void btnOKClick();

private:
    void buildWidgets();
    void showCard();

    TQorClient &m_session;
    TGroupCard m_card;
    int m_level;

    QLineEdit *edtGroupID = nullptr;
    QLineEdit *edtGroupName = nullptr;
    QLineEdit *edtCreateName = nullptr;
    QLineEdit *edtCreateDate = nullptr;
    QLineEdit *edtEditName = nullptr;
    QLineEdit *edtEditDate = nullptr;
    QLineEdit *edtOwnPwd = nullptr;
    QLineEdit *edtOwnPwdConfirm = nullptr;
    QLineEdit *edtAdminPwd = nullptr;
    QLineEdit *edtAdminPwdConfirm = nullptr;
    QPlainTextEdit *memGroupNote = nullptr;
    QPlainTextEdit *memGroupMemo = nullptr;
};

} // namespace qor
