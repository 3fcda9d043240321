// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QTreeView;

namespace qor {

class TQorClient;

// "群信息查看": the groups running clients hold, with how many hold each.
// Asks the network when shown and on "刷新"; answers are taken until it is
// hidden. One window for the whole run. Lives on the GUI thread.
class TfrmShowGroupInfo : public QWidget {
    Q_OBJECT
public:
    explicit TfrmShowGroupInfo(TQorClient &session, QWidget *parent = nullptr);
    ~TfrmShowGroupInfo() override;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    TQorClient &m_session;
    QTreeView *lvGroupInfo = nullptr;
};

} // namespace qor
