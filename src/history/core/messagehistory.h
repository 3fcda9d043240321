// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"
#include "history/core/historydeletion.h"
#include "store/dmoperate.h"

#include <QDateTime>
#include <QList>
#include <QObject>

namespace qor {

// What one view of the message manager reads: a friend's or a group's
// conversation, or a search over both logs. Only read rows take part.
struct THistoryView {
    enum class Kind { None = 0, Friend = 1, Group = 2, Search = 3 };
    Kind kind = Kind::None;
    THistoryFilter filter; // the key (views 1, 2) or the search criteria (view 3)

    bool operator==(const THistoryView &) const = default;
    // The rows of the view from startId on (ascending ID), at most limit (0: all).
    bool fetch(TDMOperate &dm, int startId, int limit, QList<TStoredMessage> &rows) const;
    bool count(TDMOperate &dm, int &n) const;
    // The largest ID among the first k rows of the view.
    bool pageStart(TDMOperate &dm, int k, int &id) const;
};

// The message manager's state and commands: which view is shown, its pages of
// 30 read messages (opened on the newest), search, and deleting the page shown
// or the whole view. The rows of the page shown are a conversation model the
// window's view shows, and what qor-peer prints. Lives on the main thread.
class TMessageHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageRows = 30;
    using Kind = THistoryView::Kind;
    enum class SearchResult { Found, NothingFound, Failed, BeginAfterEnd };

    explicit TMessageHistory(TDMOperate &store, QObject *parent = nullptr);
    void setHtmlContext(const THtmlContext &ctx) { m_html = ctx; }

    Kind viewKind() const { return m_view.kind; }
    const THistoryView &view() const { return m_view; }
    int currentPage() const { return m_page; }
    int pageCount() const { return m_pages; }
    // The MAC key or group ID of a conversation view; empty otherwise.
    QString conversationKey() const;
    // The title above the page ("  与 [name] 的聊天记录", "  搜索到N条记录", ...).
    const QString &title() const { return m_title; }
    // "第" + page + "页/共" + pages + "页"
    QString pageLabel() const;
    // The stored rows of the page shown, in the order shown.
    const QList<TStoredMessage> &pageRows() const { return m_rows; }
    // The same rows rendered, pictures from their stored files.
    TConversationModel &pageModel() { return *m_model; }

    void ClearView();
    // Open on the newest page; an empty or unreadable conversation shows
    // "第0页/共0页" under its title. False when the count failed.
    bool OpenFriendConversation(const QString &name, const QString &mac);
    bool OpenGroupConversation(const QString &name, const QString &groupId);
    // speaker and text are trimmed; text is compared in its stored form. A
    // begin after end searches nothing and leaves the view as it was.
    SearchResult Search(const QString &speaker, const QString &text, const QDateTime &begin, const QDateTime &end);
    // 1 <= page <= pageCount(); false otherwise or when the store failed.
    bool ShowPage(int page);
    void FirstPage();
    void PreviousPage();
    void NextPage();
    void LastPage();
    // In one transaction; false (and nothing changed on screen) on failure,
    // when no page is shown or while a deletion of every page runs.
    bool DeletePage();
    // Fixes the rows of the view by identifier and deletes them in the
    // background, in one transaction (deleteProgress, then deleteFinished);
    // false when nothing was started. The view is counted again at the end:
    // rows read or stored meanwhile stay.
    bool DeleteAll();
    // A page is shown and no deletion of every page runs: DeleteAll would start.
    bool canDeleteAll() const;
    void CancelDelete();
    bool deleting() const;

    // The label of a row as the page shows it: a group message in a search
    // result is "群[" + group + "]  " + sender.
    static QString senderLabel(const TStoredMessage &m, Kind kind);

signals:
    // Title, page, page count or page rows changed.
    void viewChanged();
    // A deletion of every page started (true) or ended (false); while it runs
    // it holds the store's write lock.
    void deletingChanged(bool deleting);
    void deleteProgress(int done, int total);
    // ok false: nothing was deleted (failed or cancelled).
    void deleteFinished(bool ok);

private:
    bool open(Kind kind, const QString &title, const QString &key);
    void setPages(int pages, int page);
    void emptyPage();
    void deleteEnded(bool ok);
    // Counts the view again and shows the page kept (or the last one).
    void recount(int fallbackPages);

    TDMOperate &m_dm;
    THtmlContext m_html;
    THistoryView m_view;
    QString m_title;
    int m_page = 0;
    int m_pages = 0;
    QList<TStoredMessage> m_rows;
    TConversationModel *m_model;
    THistoryDeletion *m_deletion;
    THistoryView m_deletingView; // the view whose rows are being deleted
};

} // namespace qor
