// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qor {

class TQorClient;
class THeadImages;
class TConversationModel;
class THistoryPanel;
class TChatPane;

// `TfrmGroupTalk`: the conversation window of one chat group. Shows the
// group's conversation model, sends what the input box holds to the group,
// lists the members as the roster holds them, shows the announcement, and
// opens the group's details and member windows behind their passwords.
// Freed when closed; the group chat windows registry opens it. Lives on the
// GUI thread.
class TfrmGroupTalk : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600, kHeight = 520, kMinWidth = 600, kMinHeight = 513;
    static constexpr int kSidePanelWidth = 182;
    static constexpr int kMaxTypedChars = 800;
    enum Column { NameColumn = 0, IpColumn = 1, HostColumn = 2 };
    static constexpr int MacRole = Qt::UserRole;

    // model: the conversation opened for groupId (not owned; it may go first).
    TfrmGroupTalk(TQorClient &session, THeadImages &heads, const QString &groupId, TConversationModel *model,
                  QWidget *parent = nullptr);
    ~TfrmGroupTalk() override;

    const QString &groupId() const { return m_groupId; }
    bool viewReady() const { return m_viewReady; }
    // Caption and announcement from the held card.
    void RefreshDetails();
    void showHistoryPanel(bool shown);
    bool historyPanelShown() const { return m_historyShown; }
    THistoryPanel &historyPanel() { return *pnlHistory; }

    void btnSendClick();

signals:
    void shownAt(TfrmGroupTalk *window);
    void closed(const QString &groupId);
    // A member row was double-clicked.
    void chatRequested(const QString &mac);
    // The history panel's message manager button.
    void msgManagerRequested(const QString &groupId);
    // The "共享" button.
    void fileShareRequested();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void buildWidgets();
    QWidget *buildGroupPanel();
    void fillMembers();
    QTreeWidgetItem *memberRow(const QString &mac) const;
    void setMemberRow(QTreeWidgetItem *row, const QString &mac);
    void memberAdded(const QString &groupId, const QString &mac);
    void memberUpdated(const QString &groupId, const QString &mac);
    void memberRemoved(const QString &groupId, const QString &mac);
    void userRefreshed(const QString &mac);
    void updateSidePanels();

    TQorClient &m_session;
    THeadImages &m_heads;
    QString m_groupId;
    QPointer<TConversationModel> m_model;
    TChatPane *m_pane = nullptr;

    QLabel *imgHead = nullptr;
    QLabel *lbGroupName = nullptr;
    QToolButton *btnGroupInfo = nullptr;
    QToolButton *btnGroupMember = nullptr;
    QToolButton *btnFileShare = nullptr;

    QWidget *pnlGroup = nullptr;
    QPlainTextEdit *memGroupNote = nullptr;
    QTreeWidget *lvGroupList = nullptr;
    THistoryPanel *pnlHistory = nullptr;

    bool m_viewReady = false;
    bool m_historyShown = false;
};

} // namespace qor
