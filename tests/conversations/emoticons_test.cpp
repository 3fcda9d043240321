// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/emoticons.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Checks the built-in emoticon table and its picture names. The 105 entries are numbered 1 to 105
// in order, and each code starts with a slash and is unique. Each name is non-empty, and sample
// entries across the range are pinned by number.
TEST(Emoticons, TableHoldsTheBuiltInEntriesInOrder)
{
    const auto table = qor::builtinEmoticons();
    ASSERT_EQ(table.size(), 105u);
    QSet<QString> codes;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].number, int(i) + 1);
        const QString code = QString::fromUtf8(table[i].code);
        EXPECT_TRUE(code.startsWith(QLatin1Char('/'))) << i;
        EXPECT_FALSE(QString::fromUtf8(table[i].name).isEmpty()) << i;
        codes.insert(code);
    }
    // The set holds 105 codes only if no two entries share one.
    EXPECT_EQ(codes.size(), 105);

    const struct {
        int number;
        const char *code;
        const char *name;
    } spots[] = {
        {1, "/xiaolian", "笑脸"}, {3, "/se", "色"},  {44, "/qiu", "糗大了"},  {62, "/rice", "饭"},
        {89, "/NO", "NO"},        {90, "/OK", "OK"}, {102, "/dance", "街舞"}, {105, "/youtaiji", "右太极"},
    };
    for (const auto &s : spots) {
        // Numbers start at 1, so entry n sits at index n - 1.
        EXPECT_STREQ(table[s.number - 1].code, s.code);
        EXPECT_STREQ(table[s.number - 1].name, s.name);
    }
}

TEST(Emoticons, PictureNamesCountFromZero)
{
    // Picture files count from zero: number n maps to (n - 1).gif, so 1 gives 0.gif and 105 gives
    // 104.gif.
    EXPECT_EQ(qor::emoticonResource(1), QStringLiteral(":/faces/0.gif"));
    EXPECT_EQ(qor::emoticonFileName(1), QStringLiteral("0.gif"));
    EXPECT_EQ(qor::emoticonResource(105), QStringLiteral(":/faces/104.gif"));
    EXPECT_EQ(qor::emoticonFileName(105), QStringLiteral("104.gif"));
}

} // namespace
