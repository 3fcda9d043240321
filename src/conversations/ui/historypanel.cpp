// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/historypanel.h"

#include "common/tdatetime.h"
#include "conversations/ui/conversationview.h"
#include "widgets/builders.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

// The TDayHistory is created as a child of the panel, so it lives and dies with the panel. The
// view shows the history's page model directly, so a page turn only has to change that model and
// then refresh the label.
THistoryPanel::THistoryPanel(TDMOperate &store, const THtmlContext &html, const QString &key, TDayHistory::Log log,
                             QWidget *parent)
    : QWidget(parent), m_history(new TDayHistory(store, key, log, this))
{
    setObjectName(QStringLiteral("pnlHistory"));
    setFixedWidth(kWidth);
    m_history->setHtmlContext(html);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    wbHistory = new TConversationView(this);
    wbHistory->setObjectName(QStringLiteral("wbHistory"));
    wbHistory->setModel(&m_history->pageModel());
    l->addWidget(wbHistory, 1);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(1);
    dtpDate = new QDateEdit(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpDate->setCalendarPopup(true);
    // The whole date shows; the panel is narrow.
    dtpDate->setMinimumWidth(dtpDate->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 36);
    btn1 = toolButton(this, "btn1", QStringLiteral("|<"), QStringLiteral("首页"));
    btn2 = toolButton(this, "btn2", QStringLiteral("<"), QStringLiteral("上一页"));
    btn3 = toolButton(this, "btn3", QStringLiteral(">"), QStringLiteral("下一页"));
    btn4 = toolButton(this, "btn4", QStringLiteral(">|"), QStringLiteral("尾页"));
    lbPage = plainLabel(this, "lbPage", QStringLiteral("第0页/共0页"));
    btnMsgManager = pushButton(this, "btnMsgManager", QStringLiteral("消息管理器"));
    // The manager button stays disabled until setMsgManagerAvailable(true) is called.
    btnMsgManager->setEnabled(false);
    bar->addWidget(dtpDate);
    bar->addWidget(btn1);
    bar->addWidget(btn2);
    bar->addWidget(lbPage);
    bar->addWidget(btn3);
    bar->addWidget(btn4);
    bar->addStretch(1);
    l->addLayout(bar);
    auto *managerRow = new QHBoxLayout;
    managerRow->addStretch(1);
    managerRow->addWidget(btnMsgManager);
    l->addLayout(managerRow);

    connect(dtpDate, &QDateEdit::dateChanged, this, &THistoryPanel::dtpDateChange);
    // pageButton connects a button to one page turn followed by a label refresh. The turn is a
    // generic lambda that takes the history, and it is copied into each connection.
    const auto pageButton = [this](QToolButton *b, auto turn) {
        connect(b, &QToolButton::clicked, this, [this, turn] {
            turn(*m_history);
            showPageLabel();
        });
    };
    // Each turn is a no-op at its edge (the history ignores pages out of range).
    pageButton(btn1, [](TDayHistory &h) { h.firstPage(); });
    pageButton(btn2, [](TDayHistory &h) { h.previousPage(); });
    pageButton(btn3, [](TDayHistory &h) { h.nextPage(); });
    pageButton(btn4, [](TDayHistory &h) { h.lastPage(); });
    connect(btnMsgManager, &QPushButton::clicked, this, &THistoryPanel::msgManagerRequested);
}

void THistoryPanel::showToday()
{
    // The blocker stops dateChanged from starting a second load. The explicit dtpDateChange call
    // below then loads exactly once, even when the picker already shows today, because setting an
    // unchanged date emits nothing.
    const QSignalBlocker block(dtpDate);
    dtpDate->setDate(TDateTime::now().toDateTime().date());
    dtpDateChange();
}

void THistoryPanel::setMsgManagerAvailable(bool available)
{
    btnMsgManager->setEnabled(available);
}

void THistoryPanel::dtpDateChange()
{
    // The previous day's rows and page count are cleared before the new day is loaded.
    wbHistory->clearView();
    lbPage->setText(QStringLiteral("第0页/共0页"));
    m_history->loadDay(dtpDate->date());
    showPageLabel();
}

void THistoryPanel::showPageLabel()
{
    // The label text, such as the current page and the page total, comes entirely from the
    // history.
    lbPage->setText(m_history->pageLabel());
}

} // namespace qor
