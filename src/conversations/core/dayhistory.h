// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"

#include <QDate>
#include <QList>
#include <QObject>

namespace qor {

class TDMOperate;

// The day-by-day history beside a conversation: the read rows of one day in
// pages of 30, opened on the last page. The rows of the shown page are a
// conversation model the history view shows. Lives on the main thread.
class TDayHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageRows = 30;

    // Whose log the key names: a colleague's MAC key or a GroupID.
    enum class Log { User, Group };

    TDayHistory(TDMOperate &store, const QString &key, Log log = Log::User, QObject *parent = nullptr);
    void setHtmlContext(const THtmlContext &ctx) { m_html = ctx; }

    // Reads the day and shows its last page (page 0 of 0 for an empty day).
    void loadDay(const QDate &day);
    // 1 <= page <= pageCount(); others are ignored.
    void showPage(int page);
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();

    int page() const { return m_page; }
    int pageCount() const { return m_pages; }
    int dayRows() const { return m_rows.size(); }
    // "第" + page + "页/共" + pages + "页"
    QString pageLabel() const;
    // The rows of the shown page, rendered with pictures local.
    TConversationModel &pageModel() { return *m_model; }

signals:
    // The page model was emptied and refilled.
    void pageShown(int page, int pages);

private:
    TDMOperate &m_dm;
    QString m_key;
    Log m_log;
    THtmlContext m_html;
    QList<TConversationRow> m_rows;
    TConversationModel *m_model;
    int m_page = 0;
    int m_pages = 0;
};

} // namespace qor
