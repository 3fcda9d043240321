// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "store/storerecords.h"

#include <QList>
#include <QString>

namespace qor {

// One row of the search box's result list.
struct TSearchRow {
    enum Type { Separator = 0, Friend = 1, Contact = 2 };
    QString name, group, kind, detail; // detail: computer name or small group
    QString mac;                       // friends only
    int empId = 0;                     // contacts only
    Type type = Separator;
    bool operator==(const TSearchRow &) const = default;
};

// Whether boxText is found in a phone-book contact: its name, big group or
// small group or their pinyin initials, or one of its telephone numbers.
bool matchesContactSearch(const TLinkman &contact, const QString &boxText);

// The search box's rows: the friends found (in the order given), then the
// contacts found, with a separator between the two when both have rows.
QList<TSearchRow> SearchFriendsAndContacts(const QList<TUserCard> &friends, const QList<TLinkman> &contacts,
                                           const QString &boxText);

} // namespace qor
