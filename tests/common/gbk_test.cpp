// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/gbk.h"

#include <gtest/gtest.h>

using namespace qor;

// The two Chinese characters must each become two bytes and the three letters one byte each, so
// the expected array is seven bytes long. Decoding those bytes must give the original string back
// unchanged.
TEST(Gbk, EncodesChineseAsTwoBytesAndRoundTrips)
{
    const QString name = QStringLiteral("张三abc");
    const QByteArray b = toGbk(name);
    EXPECT_EQ(b, QByteArray("\xD5\xC5\xC8\xFD"
                            "abc"));
    EXPECT_EQ(fromGbk(b), name);
    // Characters outside GBK still travel (four-byte GB18030).
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(fromGbk(toGbk(emoji)), emoji);
}

TEST(Gbk, CutsOnCharacterBoundary)
{
    const QString name = QStringLiteral("一二三四五六七八九十甲"); // 22 bytes
    EXPECT_EQ(toGbkCut(name, 20).size(), 20);
    EXPECT_EQ(cutToGbkBytes(name, 20), QStringLiteral("一二三四五六七八九十"));
    EXPECT_EQ(cutToGbkBytes(QStringLiteral("a一二"), 4), QStringLiteral("a一")); // 5 bytes: no half character
    EXPECT_EQ(toGbkCut(QStringLiteral("abc"), 20), QByteArray("abc"));
}

TEST(Gbk, MalformedInputDoesNotStopDecoding)
{
    // A lone high byte sits between the letter pairs and a lead byte is cut off at the end. Only
    // the prefix and containment are checked, so what replaces the bad bytes is left open.
    const QString s = fromGbk(QByteArray("ab\xFF"
                                         "cd\xD5"));
    EXPECT_TRUE(s.startsWith(QStringLiteral("ab")));
    EXPECT_TRUE(s.contains(QStringLiteral("cd")));
}
