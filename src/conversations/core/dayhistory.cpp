// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/dayhistory.h"

#include "store/dmoperate.h"

#include <QLoggingCategory>

namespace qor {

namespace {
// Messages from warnings upward are on by default.
Q_LOGGING_CATEGORY(lcDayHistory, "qor.conversations", QtWarningMsg)
}

TDayHistory::TDayHistory(TDMOperate &store, const QString &key, Log log, QObject *parent)
    : QObject(parent), m_dm(store), m_key(key), m_log(log), m_model(new TConversationModel(key, this))
{
}

void TDayHistory::loadDay(const QDate &day)
{
    // State is reset before reading, so a failed read leaves page 0 of 0 and an empty model.
    m_rows.clear();
    m_page = 0;
    m_pages = 0;
    m_model->clear();

    THistoryFilter f;
    f.key = m_key;
    f.range =
        std::make_pair(TDateTime::fromDateTime(day.startOfDay()), TDateTime::fromDateTime(day.addDays(1).startOfDay()));
    QList<TStoredMessage> stored;
    const bool read = m_log == Log::Group ? m_dm.GetGroupHistory(f, stored) : m_dm.GetUserHistory(f, stored);
    if (!read) {
        // The panel stays empty; the store has logged why.
        qCWarning(lcDayHistory) << "history of" << m_key << "on" << day << "could not be read";
        emit pageShown(m_page, m_pages);
        return;
    }
    m_rows.reserve(stored.size());
    for (const TStoredMessage &m : stored)
        m_rows << TConversationRow::fromStored(m); // rendered when its page is shown
    if (m_rows.isEmpty()) {
        emit pageShown(m_page, m_pages);
        return;
    }
    // Ceiling division: 61 rows make 3 pages, the last holding one row.
    m_pages = int((m_rows.size() + kPageRows - 1) / kPageRows);
    // A day opens on its last page.
    showPage(m_pages);
}

void TDayHistory::showPage(int page)
{
    if (page < 1 || page > m_pages)
        return;
    m_page = page;
    // Page 3 of 61 rows covers index 60 up to, but not including, 61.
    const qsizetype first = qsizetype(page - 1) * kPageRows;
    const qsizetype end = qMin<qsizetype>(qsizetype(page) * kPageRows, m_rows.size());
    QList<TConversationRow> rows;
    rows.reserve(end - first);
    for (qsizetype i = first; i < end; ++i) {
        TConversationRow r = m_rows.at(i);
        // Only the page's copies are rendered; m_rows keeps unrendered rows, so each showing
        // renders again.
        r.render(m_html, true);
        rows << r;
    }
    // clear resets the model first, so the page's rows are inserted from row 0.
    m_model->clear();
    m_model->append(rows);
    emit pageShown(m_page, m_pages);
}

void TDayHistory::firstPage()
{
    // With no pages this calls showPage(1), which its range check ignores.
    if (m_page != 1)
        showPage(1);
}

void TDayHistory::previousPage()
{
    if (m_page >= 2)
        showPage(m_page - 1);
}

void TDayHistory::nextPage()
{
    if (m_page < m_pages)
        showPage(m_page + 1);
}

void TDayHistory::lastPage()
{
    // With no pages, m_page and m_pages are both 0, so nothing happens.
    if (m_page != m_pages)
        showPage(m_pages);
}

QString TDayHistory::pageLabel() const
{
    return QStringLiteral("第") + QString::number(m_page) + QStringLiteral("页/共") + QString::number(m_pages) +
           QStringLiteral("页");
}

} // namespace qor
