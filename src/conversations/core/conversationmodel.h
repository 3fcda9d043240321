// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "common/tdatetime.h"
#include "conversations/core/content.h"
#include "store/storerecords.h"

#include <QAbstractListModel>
#include <QStringList>

namespace qor {

// One message as a conversation view shows it.
struct TConversationRow {
    qint32 id = 0; // the stored row, 0 when not stored
    QString senderName;
    TDateTime time;
    QString content; // decoded content (NUL-marked objects)
    TFontBlock font;
    bool fromPeer = false;
    bool notice = false;
    QString html;         // header and body, as the view appends it
    QStringList pictures; // tokens still being fetched when shown

    // A stored row, decoded; not yet rendered.
    static TConversationRow fromStored(const TStoredMessage &m);
    // Fills html (and pictures, when they are not local) from the other fields.
    void render(const THtmlContext &ctx, bool picturesLocal);
    // The header's time: "yyyy-MM-dd HH:mm:ss".
    static QString timeText(TDateTime t);
};

// The messages shown in one conversation, oldest first: what a chat window's
// view holds and what qor-peer and the tests read. Only appended to; the
// oldest rows leave once maxRows() are held (they stay in the history), so an
// endless conversation does not grow without bound. Lives on the main thread.
class TConversationModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 5000;
    enum Role {
        HtmlRole = Qt::UserRole + 1,
        SenderRole,
        TimeRole,
        ContentRole,
        FromPeerRole,
        NoticeRole,
        PicturesRole,
        IdRole,
    };

    explicit TConversationModel(const QString &key, QObject *parent = nullptr);

    const QString &key() const { return m_key; }
    // How many rows are held at most (kMaxRows unless set); lowering it drops
    // the oldest rows at once.
    int maxRows() const { return m_maxRows; }
    void setMaxRows(int rows);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: "sender time: text" with objects summarised.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    const TConversationRow &at(int row) const { return m_rows.at(row); }

    void append(const TConversationRow &row);
    void append(const QList<TConversationRow> &rows);
    // Empties the model (modelReset): a view empties its page.
    void clear();
    // A fetched picture is local now (name: the plain file name of its token).
    void markPictureArrived(const QString &name, const QString &localFile);

signals:
    // After rowsInserted: what the view appends, in order.
    void appended(int first, int last);
    // The view swaps the waiting placeholder of name for localFile (an empty
    // localFile: the fetch failed and the placeholder shows a missing picture).
    void pictureArrived(const QString &name, const QString &localFile);

private:
    void dropOldest(qsizetype count);

    QString m_key;
    QList<TConversationRow> m_rows;
    int m_maxRows = kMaxRows;
};

} // namespace qor
