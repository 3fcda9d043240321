// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/conversationmodel.h"

#include "conversations/core/content.h"

#include <QUrl>

namespace qor {

// IsSend 0 marks a peer's message and 2 a notice; any other value, such as 1, is an own message.
// html stays empty until render is called.
TConversationRow TConversationRow::fromStored(const TStoredMessage &m)
{
    TConversationRow r;
    r.id = m.ID;
    r.senderName = m.SendName;
    r.time = m.SendDate;
    r.content = DecodeStored(m.SendMsg);
    r.font = m.font;
    r.fromPeer = m.IsSend == 0;
    r.notice = m.IsSend == 2;
    return r;
}

void TConversationRow::render(const THtmlContext &ctx, bool picturesLocal)
{
    // html and pictures are replaced together, so the list of pictures always matches the html
    // last rendered.
    TRenderedMessage m = MessageHtml(ctx, senderName, timeText(time), font, fromPeer, notice, picturesLocal, content);
    html = std::move(m.html);
    pictures = std::move(m.pictures);
}

QString TConversationRow::timeText(TDateTime t)
{
    return t.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TConversationModel::TConversationModel(const QString &key, QObject *parent) : QAbstractListModel(parent), m_key(key) {}

int TConversationModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TConversationModel::data(const QModelIndex &index, int role) const
{
    // An index outside the rows gives an empty QVariant instead of reaching at().
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const TConversationRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // Built on each call from the decoded content, not from html, with objects summarised.
        return r.senderName + QLatin1Char(' ') + TConversationRow::timeText(r.time) + QStringLiteral(": ") +
               SummariseContent(r.content);
    case HtmlRole:
        return r.html;
    case SenderRole:
        return r.senderName;
    case TimeRole:
        return r.time.toDateTime();
    case ContentRole:
        return r.content;
    case FromPeerRole:
        return r.fromPeer;
    case NoticeRole:
        return r.notice;
    case PicturesRole:
        return r.pictures;
    case IdRole:
        return r.id;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> TConversationModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(HtmlRole, "html");
    names.insert(SenderRole, "sender");
    names.insert(TimeRole, "time");
    names.insert(ContentRole, "content");
    names.insert(FromPeerRole, "fromPeer");
    names.insert(NoticeRole, "notice");
    names.insert(PicturesRole, "pictures");
    names.insert(IdRole, "id");
    return names;
}

void TConversationModel::append(const TConversationRow &row)
{
    // The single row goes through the list version, so trimming and signals follow one path.
    append(QList<TConversationRow>{row});
}

void TConversationModel::append(const QList<TConversationRow> &rows)
{
    if (rows.isEmpty())
        return;
    // Room is made before inserting, so appended() names the rows where they stay.
    const qsizetype keep = qMin<qsizetype>(rows.size(), m_maxRows);
    dropOldest(m_rows.size() + keep - m_maxRows);
    const int first = int(m_rows.size());
    const int last = first + int(keep) - 1;
    beginInsertRows(QModelIndex(), first, last);
    m_rows.append(rows.mid(rows.size() - keep));
    endInsertRows();
    emit appended(first, last);
}

void TConversationModel::setMaxRows(int rows)
{
    // The limit is never below one row.
    m_maxRows = qMax(1, rows);
    dropOldest(m_rows.size() - m_maxRows);
}

void TConversationModel::dropOldest(qsizetype count)
{
    // A zero or negative count, the usual case while under the limit, removes nothing.
    if (count <= 0)
        return;
    // Rows always leave from the front, so views get rowsRemoved starting at row 0.
    beginRemoveRows(QModelIndex(), 0, int(count - 1));
    m_rows.remove(0, count);
    endRemoveRows();
}

void TConversationModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TConversationModel::markPictureArrived(const QString &name, const QString &localFile)
{
    // The waiting image's source becomes the local file; its anchor keeps the
    // click code "2" + name, which names the file in ReceiveFace.
    const QString waiting = QStringLiteral("src=\"") + waitingPictureSource(name) + QLatin1Char('"');
    // The local path is written as a fully encoded file URL, then escaped for a double-quoted
    // attribute, so it stands inside src="..." like the waiting source did.
    QString local = QUrl::fromLocalFile(localFile).toString(QUrl::FullyEncoded);
    local.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    local.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    local.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    const QString arrived = QStringLiteral("src=\"") + local + QLatin1Char('"');
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        TConversationRow &r = m_rows[i];
        // Only rows whose html holds the exact waiting src string are changed, and each gets its
        // own dataChanged.
        if (!r.html.contains(waiting))
            continue;
        r.html.replace(waiting, arrived);
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at, {HtmlRole});
    }
    // Emitted even when no held row has the placeholder, for example after it left through
    // dropOldest.
    emit pictureArrived(name, localFile);
}

} // namespace qor
