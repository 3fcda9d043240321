// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct sqlite3;

namespace qor {

class SqlConnection;

// The index behind content searches of the message logs. Stored contents are
// bytes written "$" + two hex digits, and a search looks for its text, in the
// same form, anywhere in them. The index keeps, for every byte of a content,
// the hex of that byte and the next (only the byte at the end) at the byte's
// position, so a text of two or more bytes is the phrase of its byte pairs.
// Candidates are then checked with the search's own filters, LIKE included,
// so the index narrows the rows and never changes the result. One contentless
// FTS4 table per log, fed by triggers.

// Registers the tokenizer on a connection. Every connection that writes the
// logs needs it (the triggers tokenize), so SqlConnection::open calls it.
bool registerSearchTokenizer(sqlite3 *db);

// The MATCH expression for an escaped search text, or empty when the index
// cannot serve it (a single byte, or not in the escaped form).
QString searchIndexMatch(const QString &escaped);

// The index table of a log.
QString searchIndexTable(bool group);

// Creates the index tables and triggers when they are missing, in one
// transaction. Rows written from then on are indexed by the triggers; the rows
// a log already holds are left to SearchIndexBackfill, which an older file
// would otherwise wait for at start-up (tens of seconds for a million rows).
// Their range is recorded per log until it is done. Provisioning and every
// start-up call it.
bool ensureSearchIndex(SqlConnection &c);

// Whether a log's index holds every row, so a search may narrow by it. Until
// then searches scan that log.
bool searchIndexComplete(SqlConnection &c, bool group, bool &complete);

// Indexes the next rows (at most `rows`) of the older range of one log that
// still has one, in one transaction with its recorded position, and drops the
// record when the range is done. more tells whether anything is left.
bool backfillSearchIndex(SqlConnection &c, int rows, bool &more);

} // namespace qor
