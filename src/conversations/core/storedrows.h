// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/storerecords.h"

#include <QList>

namespace qor {

class TConversationModel;
class TPictureFetcher;
struct THtmlContext;

// Shows stored rows in an open conversation, their pictures not yet local,
// and hands each colleague's pictures to fetcher, fetched from the address
// stored with that row, never one named in the content; without a fetcher
// (no file server) they are marked missing. allFromPeers: every row is a
// colleague's message, whatever was stored as sender.
void AppendStoredRows(TConversationModel &model, TPictureFetcher *fetcher, const THtmlContext &html,
                      const QList<TStoredMessage> &stored, bool allFromPeers);

} // namespace qor
