// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversations/core/dayhistory.h"

#include <QWidget>

class QDateEdit;
class QLabel;
class QPushButton;
class QToolButton;

namespace qor {

class TConversationView;

// The day-by-day history beside a conversation window: the day's read rows
// in pages of 30 with a date picker, the four page buttons, the page label
// and the message manager button. Lives on the GUI thread.
class THistoryPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 350;

    THistoryPanel(TDMOperate &store, const THtmlContext &html, const QString &key, TDayHistory::Log log,
                  QWidget *parent = nullptr);

    // Today's history on its last page.
    void showToday();
    TDayHistory &history() { return *m_history; }
    // The message manager button works once something answers it.
    void setMsgManagerAvailable(bool available);

signals:
    void msgManagerRequested();

private:
    void dtpDateChange();
    void showPageLabel();

    TDayHistory *m_history;
    TConversationView *wbHistory = nullptr;
    QDateEdit *dtpDate = nullptr;
    QToolButton *btn1 = nullptr;
    QToolButton *btn2 = nullptr;
    QToolButton *btn3 = nullptr;
    QToolButton *btn4 = nullptr;
    QLabel *lbPage = nullptr;
    QPushButton *btnMsgManager = nullptr;
};

} // namespace qor
