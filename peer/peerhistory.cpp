// SPDX-License-Identifier: GPL-3.0-or-later
// qor-peer's message-manager commands: browse, search, page, delete and
// export the stored conversations, as the window does.
#include "peerconsole.h"

#include "conversations/core/content.h"
#include "history/core/historyexport.h"
#include "history/core/historytree.h"
#include "session/qorclient.h"

namespace qor {

namespace {

// Indexed by the integer value of viewKind, so the order must match TMessageHistory::Kind.
const char *const kKinds[] = {"none", "friend", "group", "search"};

// "yyyy-MM-ddTHH:mm:ss" or "yyyy-MM-dd HH:mm:ss"; invalid otherwise.
QDateTime parseTime(QString text)
{
    // A "T" between date and time becomes a space, so both accepted forms parse with the single
    // format below.
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Prints the page the history view currently shows. Search results also carry each row's
// conversation key and whether it belongs to a group.
void PeerConsole::printHistory()
{
    TMessageHistory &h = m_client.history();
    QVariantList rows;
    for (const TStoredMessage &m : h.pageRows()) {
        QVariantMap r{{QStringLiteral("id"), m.ID},
                      {QStringLiteral("sender"), TMessageHistory::senderLabel(m, h.viewKind())},
                      {QStringLiteral("time"), TConversationRow::timeText(m.SendDate)},
                      {QStringLiteral("text"), SummariseContent(DecodeStored(m.SendMsg))},
                      {QStringLiteral("sent"), m.IsSend}};
        if (h.viewKind() == TMessageHistory::Kind::Search) {
            r.insert(QStringLiteral("group"), m.isGroup);
            r.insert(QStringLiteral("conversation"), m.key);
        }
        rows << r;
    }
    emitEvent(QStringLiteral("history"), {{QStringLiteral("kind"), QLatin1String(kKinds[int(h.viewKind())])},
                                          {QStringLiteral("key"), h.conversationKey()},
                                          {QStringLiteral("title"), h.title().trimmed()},
                                          {QStringLiteral("page"), h.currentPage()},
                                          {QStringLiteral("pages"), h.pageCount()},
                                          {QStringLiteral("rows"), rows}});
}

// history WHO|GROUP, search [name=WHO] [from=TIME] [to=TIME] [TEXT], historypage first|previous|next|last|N,
// deletehistory page|all, export FILE [page].
bool PeerConsole::executeHistory(const QString &cmd, const QString &arg)
{
    TMessageHistory &h = m_client.history();
    if (cmd == QLatin1String("history")) {
        THistoryTree tree;
        // The tree is loaded from the store again on every call. An empty argument or a failed
        // load makes the command malformed.
        if (arg.isEmpty() || !THistoryTree::load(m_client.store(), tree))
            return false;
        const THistoryNode *n = tree.find(arg);
        if (!n)
            return false;
        if (n->isGroup)
            h.OpenGroupConversation(n->name, n->key);
        else
            h.OpenFriendConversation(n->name, n->key);
        printHistory();
        return true;
    }
    if (cmd == QLatin1String("search")) {
        QString name, text;
        // These defaults span far enough that an omitted from= or to= puts no limit on the search.
        QDateTime from(QDate(1900, 1, 1), QTime(0, 0)), to(QDate(7000, 12, 31), QTime(23, 59, 59));
        QStringList words = arg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Only leading name=, from= and to= words are options. The first other word ends them and
        // everything after it is the text, so "name=bob hi to=x" searches for "hi to=x".
        while (!words.isEmpty()) {
            const QString w = words.first();
            if (w.startsWith(QLatin1String("name=")))
                name = w.mid(5);
            else if (w.startsWith(QLatin1String("from=")))
                from = parseTime(w.mid(5));
            else if (w.startsWith(QLatin1String("to=")))
                to = parseTime(w.mid(3));
            else
                break;
            words.removeFirst();
        }
        text = words.join(QLatin1Char(' '));
        // A from= or to= that parseTime could not read makes the command malformed.
        if (!from.isValid() || !to.isValid())
            return false;
        static const char *const kResults[] = {"found", "nothing", "failed", "beginAfterEnd"};
        const auto r = h.Search(name, text, from, to);
        emitEvent(QStringLiteral("searched"), {{QStringLiteral("result"), QLatin1String(kResults[int(r)])}});
        // When the range begins after it ends, only the searched event is printed and the view is
        // left unprinted.
        if (r != TMessageHistory::SearchResult::BeginAfterEnd)
            printHistory();
        return true;
    }
    if (cmd == QLatin1String("historypage")) {
        bool isNumber = false;
        // A number is tried first, so "3" jumps to page 3 and only non-numeric words are matched
        // against the names.
        const int page = arg.toInt(&isNumber);
        if (isNumber)
            h.ShowPage(page);
        else if (arg == QLatin1String("first"))
            h.FirstPage();
        else if (arg == QLatin1String("previous"))
            h.PreviousPage();
        else if (arg == QLatin1String("next"))
            h.NextPage();
        else if (arg == QLatin1String("last"))
            h.LastPage();
        else
            return false;
        printHistory();
        return true;
    }
    if (cmd == QLatin1String("deletehistory")) {
        if (arg != QLatin1String("page") && arg != QLatin1String("all"))
            return false;
        // arg is captured by value because the report may run after this call returns, when
        // deleteAll finishes.
        auto report = [this, arg](bool ok) {
            emitEvent(QStringLiteral("historyDeleted"), {{QStringLiteral("what"), arg}, {QStringLiteral("ok"), ok}});
            printHistory();
        };
        if (arg == QLatin1String("page")) {
            report(h.DeletePage());
            return true;
        }
        // Every page is deleted in the background; the answer comes at its end.
        if (!h.DeleteAll()) {
            report(false);
            return true;
        }
        // The connection belongs to a throwaway object, and deleting it after the first
        // deleteFinished drops the connection. This way a later delete-all does not report through
        // this lambda twice.
        auto *once = new QObject(this);
        connect(&h, &TMessageHistory::deleteFinished, once, [once, report](bool ok) {
            once->deleteLater();
            report(ok);
        });
        return true;
    }
    if (cmd == QLatin1String("export")) {
        // The file name is taken from the first word. An optional second word must be "page".
        const QString file = ExportFileName(arg.section(QLatin1Char(' '), 0, 0));
        const QString which = arg.section(QLatin1Char(' '), 1).trimmed();
        if (arg.isEmpty() || (!which.isEmpty() && which != QLatin1String("page")))
            return false;
        if (!which.isEmpty()) {
            QString error;
            // A page export needs an open view. Otherwise it fails without writing, and the error
            // stays empty.
            const bool ok =
                h.viewKind() != TMessageHistory::Kind::None && THistoryExport::ExportRows(file, h.pageRows(), &error);
            emitEvent(QStringLiteral("exported"),
                      {{QStringLiteral("file"), file},
                       {QStringLiteral("result"), ok ? QLatin1String("written") : QLatin1String("failed")},
                       {QStringLiteral("rows"), ok ? h.pageRows().size() : 0},
                       {QStringLiteral("error"), error}});
            return true;
        }
        // The exporter is created and connected only once, so repeated export commands do not
        // stack duplicate progress or finished events.
        if (!m_export) {
            m_export = new THistoryExport(m_client.store(), this);
            connect(m_export, &THistoryExport::progress, this, [this](int done, int total) {
                emitEvent(QStringLiteral("exportProgress"),
                          {{QStringLiteral("done"), done}, {QStringLiteral("total"), total}});
            });
            connect(m_export, &THistoryExport::finished, this,
                    [this](THistoryExport::Result r, const QString &file, const QString &error) {
                        static const char *const kEnds[] = {"written", "cancelled", "failed"};
                        emitEvent(QStringLiteral("exported"), {{QStringLiteral("file"), file},
                                                               {QStringLiteral("result"), QLatin1String(kEnds[int(r)])},
                                                               {QStringLiteral("rows"), m_export->done()},
                                                               {QStringLiteral("error"), error}});
                    });
        }
        // When start refuses, failure is reported at once. Otherwise the finished signal reports
        // the outcome later, with the row count taken from done().
        if (!m_export->start(h.view(), file))
            emitEvent(QStringLiteral("exported"), {{QStringLiteral("file"), file},
                                                   {QStringLiteral("result"), QLatin1String("failed")},
                                                   {QStringLiteral("rows"), 0}});
        return true;
    }
    if (cmd == QLatin1String("cancelexport")) {
        // Cancelling when no export was ever started does nothing and still counts as a valid
        // command.
        if (m_export)
            m_export->cancel();
        return true;
    }
    return false;
}

} // namespace qor
