// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/friendsearch.h"

#include "common/pinyin.h"

namespace qor {

namespace {

// Only ASCII, as the initials keep ASCII and Chinese has no case.
QString upperAscii(QString s)
{
    for (QChar &c : s) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return s;
}

} // namespace

QString searchQuery(const QString &boxText)
{
    return upperAscii(boxText);
}

bool matchesTextOrInitials(const QString &field, const QString &upperQuery)
{
    if (upperQuery.isEmpty() || field.isEmpty())
        return false;
    // Fields are upper-cased too: Linux host names and many user names are
    // lower-case, where the computer names this rule was made for were not.
    return upperAscii(field).contains(upperQuery) || upperAscii(pinyinInitials(field)).contains(upperQuery);
}

bool matchesFriendSearch(const TUserCard &card, const QString &boxText)
{
    const QString q = searchQuery(boxText);
    return matchesTextOrInitials(card.UserName, q) || matchesTextOrInitials(card.UserGroup, q) ||
           matchesTextOrInitials(card.UserPCName, q);
}

} // namespace qor
