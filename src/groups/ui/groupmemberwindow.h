// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"

#include <QDialog>

class QPushButton;
class QTreeWidgetItem;

namespace qor {

class TQorClient;
class TColleagueList;

// "成员列表管理": the colleagues with the group's current members ticked.
// OK (owner and administrator only) invites the newly ticked and removes the
// cleared ones; the member list itself changes when they answer. Lives on
// the GUI thread.
class TfrmGroupMember : public QDialog {
    Q_OBJECT
public:
    TfrmGroupMember(TQorClient &session, const TGroupCard &card, int level, QWidget *parent = nullptr);

    void btnOKClick();

private:
    void fillList();

    TQorClient &m_session;
    TGroupCard m_card;
    int m_level;
    TColleagueList *lvMember = nullptr;
    QPushButton *btnOK = nullptr;
};

} // namespace qor
