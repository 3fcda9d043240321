// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidgetItem;

namespace qor {

class TQorClient;
class TColleagueList;

// "新建群": the new group's number, name, passwords and texts on the left,
// the colleagues to invite on the right. One window for the whole run, made
// new each time it is shown. Lives on the GUI thread.
class TfrmNewGroup : public QWidget {
    Q_OBJECT
public:
    explicit TfrmNewGroup(TQorClient &session, QWidget *parent = nullptr);

    // Whether the local user's row (the one at the local address) is ticked.
    bool ownTicked() const { return m_ownTicked; }
    void btnOKClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildWidgets();
    void FormShow();
    void fillList();
    bool isOwnRow(const QTreeWidgetItem *row) const;

    TQorClient &m_session;
    bool m_ownTicked = false;

    QLineEdit *edtGroupID = nullptr;
    QLineEdit *edtGroupName = nullptr;
    QLineEdit *edtOwnPwd = nullptr;
    QLineEdit *edtOwnPwdConfirm = nullptr;
    QLineEdit *edtAdminPwd = nullptr;
    QLineEdit *edtAdminPwdConfirm = nullptr;
    QPlainTextEdit *memGroupMemo = nullptr;
    QPlainTextEdit *memGroupNote = nullptr;
    TColleagueList *lvUserList = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace qor
