// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/pinyin.h"

#include <gtest/gtest.h>

using namespace qor;

TEST(Pinyin, Initials)
{
    const struct {
        QString text, initials;
    } cases[] = {
        {QStringLiteral("张三"), QStringLiteral("ZS")},
        {QStringLiteral("单田芳"), QStringLiteral("STF")}, // surname reading at the start
        {QStringLiteral("简单"), QStringLiteral("JD")},    // ordinary reading inside
        {QStringLiteral("曾国藩"), QStringLiteral("ZGF")},
        {QStringLiteral("爱欧"), QStringLiteral("AO")}, // readings starting with a toned vowel
        {QStringLiteral("Tom张三"), QStringLiteral("TomZS")},
        {QStringLiteral("dev-pc 01"), QStringLiteral("dev-pc 01")},
        {QStringLiteral("张，三·（Ａ）"), QStringLiteral("ZS")}, // full-width symbols have no initial
        {QStringLiteral("研发部") + QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("YFB")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pinyinInitials(c.text), c.initials) << c.text.toStdString();
    // Served from the cache the second time.
    EXPECT_EQ(pinyinInitials(QStringLiteral("张三")), QStringLiteral("ZS"));
}
