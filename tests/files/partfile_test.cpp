// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/core/partfile.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qor::files;

TEST(PartName, StaysOneComponentBesideTheFinalName)
{
    const QString cjk = QString(100, QChar(0x6587));             // 300 bytes in UTF-8
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair
    struct Case {
        QString name;
        int attempt;
        QString expected; // empty: only the limits are checked
    };
    // Each result must keep to 255 encoded bytes. 247 'x' plus ".qorpart" come to exactly 255, so
    // 250 'x' are cut to 247, and with attempt 12 the ten-byte suffix leaves room for 245. Each
    // CJK character takes three bytes, so 82 of them (246 bytes) fit beside the suffix and an 83rd
    // would not. The four-byte character after 246 'x' would bring the name to 258 bytes, so it is
    // dropped whole.
    const Case cases[] = {
        {"a.txt", 0, "a.txt.qorpart"},
        {"a.txt", 1, "a.txt.qorpart1"},
        {"a.txt", 42, "a.txt.qorpart42"},
        {QString(247, 'x'), 0, QString(247, 'x') + ".qorpart"},
        {QString(250, 'x'), 0, QString(247, 'x') + ".qorpart"},
        {QString(250, 'x'), 12, QString(245, 'x') + ".qorpart12"},
        {cjk, 0, QString(82, QChar(0x6587)) + ".qorpart"},
        {QString(246, 'x') + emoji, 0, QString(246, 'x') + ".qorpart"},
    };
    for (const Case &c : cases) {
        const QString got = partName(c.name, c.attempt);
        EXPECT_EQ(got.toStdString(), c.expected.toStdString());
        EXPECT_LE(QFile::encodeName(got).size(), 255);
        EXPECT_EQ(QString::fromUtf8(QFile::encodeName(got)), got); // no half character
    }
}
