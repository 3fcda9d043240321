// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/core/messagehistory.h"

#include <QLoggingCategory>

namespace qor {

namespace {
Q_LOGGING_CATEGORY(lcHistory, "qor.history", QtWarningMsg)

int pagesOf(int rows)
{
    // Ceiling division that maps zero or negative counts to no pages; e.g. 60 rows give 2 pages
    // and 61 give 3.
    return rows > 0 ? (rows + TMessageHistory::kPageRows - 1) / TMessageHistory::kPageRows : 0;
}
} // namespace

bool THistoryView::fetch(TDMOperate &dm, int startId, int limit, QList<TStoredMessage> &rows) const
{
    // Each kind has its own store query; a None view falls through, clears rows and reports
    // failure.
    switch (kind) {
    case Kind::Friend:
        return dm.GetUserHistoryPage(filter, limit, startId, rows);
    case Kind::Group:
        return dm.GetGroupHistoryPage(filter, limit, startId, rows);
    case Kind::Search:
        return dm.GetSearchPage(filter, limit, startId, rows);
    case Kind::None:
        break;
    }
    rows.clear();
    return false;
}

bool THistoryView::count(TDMOperate &dm, int &n) const
{
    switch (kind) {
    case Kind::Friend:
        return dm.CountUserHistory(filter, n);
    case Kind::Group:
        return dm.CountGroupHistory(filter, n);
    case Kind::Search:
        return dm.CountSearchResults(filter, n);
    case Kind::None:
        break;
    }
    // A None view leaves n untouched and reports failure.
    return false;
}

// ShowPage uses this to find where page k+1 begins without reading the earlier rows.
bool THistoryView::pageStart(TDMOperate &dm, int k, int &id) const
{
    switch (kind) {
    case Kind::Friend:
        return dm.UserHistoryPageStart(filter, k, id);
    case Kind::Group:
        return dm.GroupHistoryPageStart(filter, k, id);
    case Kind::Search:
        return dm.SearchPageStart(filter, k, id);
    case Kind::None:
        break;
    }
    return false;
}

TMessageHistory::TMessageHistory(TDMOperate &store, QObject *parent)
    : QObject(parent), m_dm(store), m_model(new TConversationModel(QString(), this)),
      m_deletion(new THistoryDeletion(store, this))
{
    connect(m_deletion, &THistoryDeletion::progress, this, &TMessageHistory::deleteProgress);
    connect(m_deletion, &THistoryDeletion::finished, this, &TMessageHistory::deleteEnded);
}

QString TMessageHistory::conversationKey() const
{
    // Search and None views have no single conversation, so they give an empty key.
    return m_view.kind == Kind::Friend || m_view.kind == Kind::Group ? m_view.filter.key.value_or(QString())
                                                                     : QString();
}

QString TMessageHistory::pageLabel() const
{
    // For page 2 of 5 this gives "第2页/共5页".
    return QStringLiteral("第") + QString::number(m_page) + QStringLiteral("页/共") + QString::number(m_pages) +
           QStringLiteral("页");
}

void TMessageHistory::emptyPage()
{
    m_rows.clear();
    // The stored rows and the rendered model are emptied together so pageRows() and the model
    // never disagree.
    m_model->clear();
}

void TMessageHistory::setPages(int pages, int page)
{
    m_pages = pages;
    m_page = page;
}

void TMessageHistory::ClearView()
{
    emptyPage();
    m_title.clear();
    m_view = THistoryView();
    setPages(0, 0);
    emit viewChanged();
}

bool TMessageHistory::open(Kind kind, const QString &title, const QString &key)
{
    // The page, title and filter are replaced before counting, so a failed count still shows the
    // new title with 0 pages.
    emptyPage();
    m_title = title;
    m_view = THistoryView();
    m_view.kind = kind;
    m_view.filter.key = key;
    setPages(0, 0);
    m_deletion->prepare();
    int n = 0;
    const bool ok = m_view.count(m_dm, n);
    if (!ok)
        qCWarning(lcHistory) << "the conversation" << key << "could not be counted";
    if (ok && n > 0) {
        // Rows are in ascending ID order, so the last page, pagesOf(n), is the newest; 61 rows
        // open on page 3 of 3.
        setPages(pagesOf(n), pagesOf(n));
        ShowPage(m_pages);
    }
    emit viewChanged();
    // Success means the count worked, even when the conversation is empty.
    return ok;
}

bool TMessageHistory::OpenFriendConversation(const QString &name, const QString &mac)
{
    return open(Kind::Friend, QStringLiteral("  与 [") + name + QStringLiteral("] 的聊天记录"), mac);
}

bool TMessageHistory::OpenGroupConversation(const QString &name, const QString &groupId)
{
    return open(Kind::Group, QStringLiteral("  在 [") + name + QStringLiteral("] 群的聊天记录"), groupId);
}

TMessageHistory::SearchResult TMessageHistory::Search(const QString &speaker, const QString &text,
                                                      const QDateTime &begin, const QDateTime &end)
{
    // Whole seconds, as the store keeps them.
    if (begin.toSecsSinceEpoch() > end.toSecsSinceEpoch())
        return SearchResult::BeginAfterEnd;
    // Begin and end are compared before ClearView, so BeginAfterEnd leaves the current view and
    // title untouched.
    const TDateTime from = TDateTime::fromDateTime(begin), to = TDateTime::fromDateTime(end);
    ClearView();
    m_view.kind = Kind::Search;
    // The message text is encoded before filtering because the store is searched in its stored
    // form.
    m_view.filter = THistoryFilter::fromTexts(speaker.trimmed(), QString(), from, to, EncodeStored(text.trimmed()));
    int n = 0;
    // A failed count leaves the view cleared, with no title and no pages.
    if (!m_view.count(m_dm, n)) {
        emit viewChanged();
        return SearchResult::Failed;
    }
    if (n == 0) {
        m_title = QStringLiteral("  没有搜索到结果");
        emit viewChanged();
        return SearchResult::NothingFound;
    }
    m_title = QStringLiteral("  搜索到") + QString::number(n) + QStringLiteral("条记录");
    m_deletion->prepare();
    // As with conversations, a search opens on its last page.
    setPages(pagesOf(n), pagesOf(n));
    ShowPage(m_pages);
    emit viewChanged();
    return SearchResult::Found;
}

QString TMessageHistory::senderLabel(const TStoredMessage &m, Kind kind)
{
    // Only search results mix both logs, so only they prefix a group message with its group's
    // name.
    if (kind == Kind::Search && m.isGroup)
        return QStringLiteral("群[") + m.name + QStringLiteral("]  ") + m.SendName;
    return m.SendName;
}

bool TMessageHistory::ShowPage(int page)
{
    // This also rejects every page while m_pages is 0.
    if (page < 1 || page > m_pages)
        return false;
    emptyPage();
    // The page number is set before fetching, so after a store failure the label shows the
    // requested page with no rows.
    m_page = page;
    int start = 0;
    QList<TStoredMessage> rows;
    // Page 1 starts at ID 0; page k starts from the largest ID among the first (k-1)*30 rows, e.g.
    // page 3 from the largest of the first 60.
    if ((page > 1 && !m_view.pageStart(m_dm, (page - 1) * kPageRows, start)) ||
        !m_view.fetch(m_dm, start, kPageRows, rows)) {
        emit viewChanged();
        return false;
    }
    m_rows = rows;
    QList<TConversationRow> shown;
    shown.reserve(rows.size());
    for (const TStoredMessage &m : std::as_const(rows)) {
        TConversationRow r = TConversationRow::fromStored(m);
        r.senderName = senderLabel(m, m_view.kind);
        // Each row gets the search-aware sender label before rendering, so a search page shows
        // group names.
        r.render(m_html, true);
        shown << r;
    }
    m_model->append(shown);
    emit viewChanged();
    return true;
}

void TMessageHistory::FirstPage()
{
    // The guards skip re-fetching the page already shown and do nothing when there are no pages.
    if (m_pages > 0 && m_page != 1)
        ShowPage(1);
}

void TMessageHistory::PreviousPage()
{
    if (m_pages > 0 && m_page >= 2)
        ShowPage(m_page - 1);
}

void TMessageHistory::NextPage()
{
    if (m_pages > 0 && m_page + 1 <= m_pages)
        ShowPage(m_page + 1);
}

void TMessageHistory::LastPage()
{
    if (m_pages > 0 && m_page != m_pages)
        ShowPage(m_pages);
}

bool TMessageHistory::DeletePage()
{
    // Refused while DeleteAll runs, so the two deletions never overlap.
    if (m_rows.isEmpty() || m_page < 1 || m_page > m_pages || deleting())
        return false;
    QList<int> userIds, groupIds;
    for (const TStoredMessage &m : std::as_const(m_rows))
        (m.isGroup ? groupIds : userIds) << m.ID;
    if (!m_dm.DeleteMessagesById(userIds, groupIds))
        return false;
    emptyPage();
    // If the recount fails, one page fewer is assumed.
    recount(m_pages - 1);
    return true;
}

void TMessageHistory::recount(int fallbackPages)
{
    // Counted again rather than assumed: messages read meanwhile (the chat
    // window stores what the user sends as read) move the pages.
    int n = 0;
    // pages comes from a fresh count when possible, else the caller's fallback.
    const int pages = m_view.count(m_dm, n) ? pagesOf(n) : fallbackPages;
    if (pages < 1) {
        // No rows remain: the view stays open but shows 0 of 0 with an empty page.
        setPages(0, 0);
    } else {
        // The current page is kept but clamped; deleting the only row of page 3 of 3 leaves 2
        // pages and shows page 2.
        setPages(pages, qBound(1, m_page, pages));
        ShowPage(m_page);
    }
    emit viewChanged();
}

bool TMessageHistory::canDeleteAll() const
{
    return !m_rows.isEmpty() && m_page >= 1 && m_page <= m_pages && !deleting();
}

bool TMessageHistory::DeleteAll()
{
    if (!canDeleteAll())
        return false;
    QList<int> userIds, groupIds;
    bool ok = false;
    // A None view leaves ok false, so nothing starts.
    switch (m_view.kind) {
    case Kind::Friend:
        ok = m_dm.GetUserHistoryIds(m_view.filter, userIds);
        break;
    case Kind::Group:
        ok = m_dm.GetGroupHistoryIds(m_view.filter, groupIds);
        break;
    case Kind::Search:
        ok = m_dm.GetSearchResultIds(m_view.filter, userIds, groupIds);
        break;
    case Kind::None:
        break;
    }
    if (!ok || !m_deletion->start(userIds, groupIds))
        return false;
    // Remembered so deleteEnded can tell whether the view shown is the one deleted.
    m_deletingView = m_view;
    emit deletingChanged(true);
    return true;
}

void TMessageHistory::CancelDelete()
{
    m_deletion->cancel();
}

bool TMessageHistory::deleting() const
{
    return m_deletion->running();
}

void TMessageHistory::deleteEnded(bool ok)
{
    // The view shown meanwhile may be another one; only the deleted one changes.
    if (ok && m_view == m_deletingView) {
        // recount(0): if the count fails, the view falls back to 0 pages.
        emptyPage();
        recount(0);
    }
    // Cleared before the signals, so their handlers already see no deletion in progress.
    m_deletingView = THistoryView();
    emit deletingChanged(false);
    emit deleteFinished(ok);
}

} // namespace qor
