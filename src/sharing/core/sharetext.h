// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The texts of the shared catalogue: categories, size texts, names of shared
// paths and the catalogue text that travels between colleagues.
namespace qor::sharing {

// The five categories, in the order of the category bar (tags 1 to 5).
const QStringList &categories();
// "其他共享": the category of anything that is none of the first four.
const QString &otherCategory();
// category itself when it is one of the first four, otherwise "其他共享".
QString normalisedCategory(const QString &category);
// 1 to 5 for a category (anything unknown is 5).
int categoryTag(const QString &category);

// "1.50G", "12.34M", "3.25K", "512B".
QString sizeText(qint64 bytes);
// Rounds received / total * 100 to the nearest whole number, a half to even.
int progressPercent(qint64 received, qint64 total);

// A shared path is a folder when it ends in "\".
bool isFolderPath(const QString &path);
// A file's name or a folder's own name.
QString shareName(const QString &path);
// "文件" or "目录".
QString typeText(const QString &path);

struct CatalogueEntry {
    QString category;
    QString sizeText;
    QString path;
    bool operator==(const CatalogueEntry &) const = default;
};

// The most GBK bytes a catalogue text may have: one message body holds the
// message header, the text's length and the text.
int maxCatalogueBytes();

// The catalogue text of entries: a double quote, then each field followed by
// the three characters "|". A double quote inside a field is doubled.
QString buildCatalogueText(const QList<CatalogueEntry> &entries);
// As above, of the newest entries (the last ones of the list) whose text fits
// in maxBytes of GBK; listed tells how many of them made it. The order of
// entries is kept.
QString buildCatalogueText(const QList<CatalogueEntry> &entries, int maxBytes, int *listed);
// Splits a catalogue text at "|" with the double quote as quote character into
// fields taken in threes; an incomplete last three is ignored. At most
// maxEntries are read.
QList<CatalogueEntry> parseCatalogueText(const QString &text, int maxEntries);

} // namespace qor::sharing
