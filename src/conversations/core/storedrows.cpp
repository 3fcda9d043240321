// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/storedrows.h"

#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/core/picturefetcher.h"

namespace qor {

void AppendStoredRows(TConversationModel &model, TPictureFetcher *fetcher, const THtmlContext &html,
                      const QList<TStoredMessage> &stored, bool allFromPeers)
{
    QList<TConversationRow> rows;
    rows.reserve(stored.size());
    for (const TStoredMessage &r : stored) {
        TConversationRow row = TConversationRow::fromStored(r);
        if (allFromPeers) {
            row.fromPeer = true;
            row.notice = false;
        }
        row.render(html, false);
        rows.append(std::move(row));
    }
    // All rows go in with one append before any picture is queued, so the placeholders exist when
    // markPictureArrived comes.
    model.append(rows);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TConversationRow &row = rows.at(i);
        if (!row.fromPeer || row.pictures.isEmpty())
            continue;
        if (fetcher) {
            // One row is appended per stored message, in order, so rows.at(i) belongs to
            // stored.at(i) and its SendIP.
            fetcher->enqueue(stored.at(i).SendIP, row.pictures);
            continue;
        }
        // Each named picture is reported with an empty path, so its placeholder shows as missing.
        for (const QString &t : row.pictures) {
            const QString name = pictureNameOfToken(t);
            if (!name.isEmpty())
                model.markPictureArrived(name, QString());
        }
    }
}

} // namespace qor
