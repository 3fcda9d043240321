// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's texts: sizes, categories, names and the catalogue text.
#include "sharing/core/sharetext.h"

#include "common/gbk.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::sharing;

// Units change at powers of 1024. Below 1024 whole bytes with "B"; above, two decimals. 1073741823
// is one byte short of a GiB, so it stays "1024.00M". 3328 / 1024 = 3.25.
TEST(ShareText, SizeTexts)
{
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {1073741824, "1.00G"},
        {1610612736, "1.50G"},
        {1073741823, "1024.00M"},
        {1048576, "1.00M"},
        {1048575, "1024.00K"},
        {3328, "3.25K"},
        {1024, "1.00K"},
        {1023, "1023B"},
        {512, "512B"},
        {0, "0B"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// Exact halves go to the even neighbour: 12.5 → 12 and 37.5 → 38. A total of 0 gives 0 rather than
// dividing.
TEST(ShareText, ProgressRoundsHalvesToEven)
{
    EXPECT_EQ(progressPercent(1, 8), 12); // 12.5
    EXPECT_EQ(progressPercent(3, 8), 38); // 37.5
    EXPECT_EQ(progressPercent(1, 3), 33);
    EXPECT_EQ(progressPercent(8, 8), 100);
    EXPECT_EQ(progressPercent(5, 0), 0);
}

TEST(ShareText, CategoriesBeyondTheFirstFourAreOther)
{
    EXPECT_EQ(categoryTag(QStringLiteral("办公共享")), 1);
    EXPECT_EQ(categoryTag(QStringLiteral("游戏共享")), 4);
    EXPECT_EQ(categoryTag(QStringLiteral("其他共享")), 5);
    // An unknown name, an empty one, or one lacking the 共享 ending all get tag 5 and normalise to
    // 其他共享.
    for (const QString &odd : {QStringLiteral("电影共享"), QString(), QStringLiteral("办公")}) {
        EXPECT_EQ(categoryTag(odd), 5) << odd.toStdString();
        EXPECT_EQ(normalisedCategory(odd), QStringLiteral("其他共享"));
    }
}

TEST(ShareText, NamesAndTypes)
{
    // A trailing backslash marks a folder; its name is the last component with the backslash
    // removed.
    EXPECT_EQ(shareName(QStringLiteral("/home/a/docs\\")), QStringLiteral("docs"));
    EXPECT_EQ(shareName(QStringLiteral("/home/a/b.txt")), QStringLiteral("b.txt"));
    EXPECT_EQ(typeText(QStringLiteral("/home/a/docs\\")), QStringLiteral("目录"));
    EXPECT_EQ(typeText(QStringLiteral("/home/a/b.txt")), QStringLiteral("文件"));
}

TEST(ShareText, CatalogueTextRoundTrips)
{
    const QList<CatalogueEntry> entries{
        {QStringLiteral("办公共享"), QStringLiteral("1.00K"), QStringLiteral("/srv/a b/报告.doc")},
        {QStringLiteral("其他共享"), QStringLiteral("0B"), QStringLiteral("/srv/with|bar \"quoted\"\\")},
    };
    const QString text = buildCatalogueText(entries);
    // Each field is quoted and the fields are joined by '|'.
    EXPECT_TRUE(text.startsWith(QStringLiteral("\"办公共享\"|\"1.00K\"|\"/srv/a b/报告.doc\"|\"")));
    // A path containing '|', quotes and a trailing backslash survives the round trip; an empty
    // list parses back to empty.
    EXPECT_EQ(parseCatalogueText(text, 100), entries);
    EXPECT_EQ(parseCatalogueText(buildCatalogueText({}), 100), QList<CatalogueEntry>());
}

TEST(ShareText, AnIncompleteLastThreeIsIgnoredAndEntriesAreBounded)
{
    // Entries come in threes of category, size and path; the trailing pair "b","2B" is dropped.
    const QString text = QStringLiteral("\"a\"|\"1B\"|\"/x\"|\"b\"|\"2B\"");
    const QList<CatalogueEntry> got = parseCatalogueText(text, 100);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.at(0).path, QStringLiteral("/x"));
    QList<CatalogueEntry> many;
    for (int i = 0; i < 50; ++i)
        many.append({QStringLiteral("c"), QStringLiteral("1B"), QStringLiteral("/p%1").arg(i)});
    // The second argument caps the parsed count: 50 entries give 20.
    EXPECT_EQ(parseCatalogueText(buildCatalogueText(many), 20).size(), 20);
}

TEST(ShareText, ATextOverTheLimitKeepsTheNewestEntriesThatFit)
{
    QList<CatalogueEntry> entries;
    for (int i = 0; i < 1000; ++i)
        entries.append({QStringLiteral("软件共享"), QStringLiteral("1.00M"),
                        QStringLiteral("/srv/共享/%1/").arg(i, 4, 10, QLatin1Char('0')) + QString(60, u'x')});
    int listed = 0;
    // With a byte limit, the newest entries that fit are kept, and listed receives how many.
    const QString text = buildCatalogueText(entries, maxCatalogueBytes(), &listed);
    EXPECT_LE(toGbk(text).size(), maxCatalogueBytes());
    EXPECT_GT(listed, 0);
    EXPECT_LT(listed, 1000);
    const QList<CatalogueEntry> got = parseCatalogueText(text, 100000);
    ASSERT_EQ(got.size(), listed);
    EXPECT_EQ(got.last(), entries.last());
    // The kept run is a suffix: it starts at index 1000 − listed and ends with the last entry.
    EXPECT_EQ(got.first(), entries.at(1000 - listed));
    // One more entry would not have fitted.
    EXPECT_GT(toGbk(buildCatalogueText(entries.mid(1000 - listed - 1))).size(), maxCatalogueBytes());

    int all = 0;
    // Ten short entries are well under the limit, so all ten are counted.
    buildCatalogueText(entries.mid(0, 10), maxCatalogueBytes(), &all);
    EXPECT_EQ(all, 10);
}
