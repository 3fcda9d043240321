// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPushButton;
class QTimeEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qor {

class TQorClient;
class THeadImages;
class TMessageHistory;
class THistoryExport;
class TConversationView;

// The message manager: every known friend (by friend group) and group in a
// tree, one page of 30 stored messages of the chosen conversation or search,
// page buttons, search, deleting the page or the whole view and exporting
// them as text. Created once; closing hides it. It observes and commands the
// session's history service. Lives on the GUI thread.
class TFrm_MsgManage : public QWidget {
    Q_OBJECT
public:
    TFrm_MsgManage(TQorClient &session, THeadImages &heads, QWidget *parent = nullptr);
    ~TFrm_MsgManage() override;

    // The window of the program, once one is created; null before.
    static TFrm_MsgManage *instance();
    // Shows the window (restored) opened on a conversation: a friend's MAC key
    // and user name, or a group's ID and name. The chat windows call it.
    static void ShowFor(const QString &key, const QString &name, bool isGroup);

    // Show from the main menu: the view starts empty.
    void showManager();
    // Sets the conversation the next show opens, as a chat window does.
    void setPreset(const QString &key, const QString &name, bool isGroup);
    void OpenPresetConversation();
    void LoadTree();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildWidgets();
    QWidget *buildFilterBar();
    QWidget *buildPageBar();
    void buildMenu();
    void applyTheme();
    void treePressed(QTreeWidgetItem *node);
    void selectNode(const QString &key);
    void But_SelectClick();
    // "删除全部页": asks once, then deletes every page of the view.
    void confirmDeleteAll();
    void exportClick(bool allPages);
    void updateView();
    QProgressDialog *progressDialog(const char *name, const QString &text, const QString &title);
    // Shows d (when hidden) at done of total.
    static void showProgress(QProgressDialog *d, int done, int total);

    TQorClient &m_session;
    THeadImages &m_heads;
    TMessageHistory &m_history;
    THistoryExport *m_export;
    QString m_presetKey, m_presetName;
    bool m_presetIsGroup = false;

    QLineEdit *Edt_Name = nullptr;
    QDateEdit *Dte_BeginDate = nullptr;
    QTimeEdit *Dte_BeginTime = nullptr;
    QDateEdit *Dte_EndDate = nullptr;
    QTimeEdit *Dte_EndTime = nullptr;
    QLineEdit *Edt_Msg = nullptr;
    QPushButton *btn_Select = nullptr;
    QPushButton *btn_DeletePage = nullptr;
    QPushButton *btn_DeleteAll = nullptr;
    QPushButton *But_Close = nullptr;
    QToolButton *btn4 = nullptr;
    QTreeWidget *tvList = nullptr;
    QLabel *lbMsgInfo = nullptr;
    TConversationView *WebBrowser = nullptr;
    QLabel *Lbl_Page = nullptr;
    QToolButton *btnBof = nullptr;
    QToolButton *btnLast = nullptr;
    QToolButton *btnNext = nullptr;
    QToolButton *btnEof = nullptr;
    QMenu *pm1 = nullptr;
    QAction *N1 = nullptr;
    QAction *m_pictureSeparator = nullptr;
    QProgressDialog *m_progress = nullptr;
    QProgressDialog *m_deleteProgress = nullptr;
    QList<QWidget *> m_frameBars;
};

} // namespace qor
