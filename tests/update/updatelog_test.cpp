// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport.h"
#include "update/core/updatelog.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;
using qor::test::readFile;

// Control characters and the backslash become \x plus two hex digits, so server text can neither
// start a new log line nor fake an escape; 300 characters shrink to 200 plus an ellipsis.
TEST(UpdateLog, ServerTextStaysOnItsLine)
{
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("p.run"), QStringLiteral("p.run")},
        {QStringLiteral("a\nforged line"), QStringLiteral("a\\x0aforged line")},
        {QStringLiteral("e\x1b[31mvil\r"), QStringLiteral("e\\x1b[31mvil\\x0d")},
        {QStringLiteral("back\\slash"), QStringLiteral("back\\x5cslash")},
        {QString(300, QLatin1Char('x')), QString(200, QLatin1Char('x')) + QStringLiteral("…")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(LogText(c.in), c.out);
    }
}

// The folder does not exist beforehand, so AppendUpdateLog must create it; a newline in the text
// becomes a space.
TEST(UpdateLog, OneLinePerEventAndBoundedInSize)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("QorData/Update"));
    const QString log = QDir(folder).filePath(QStringLiteral("update.log"));
    AppendUpdateLog(folder, QStringLiteral("first"));
    AppendUpdateLog(folder, QStringLiteral("second\nline"));
    const QList<QByteArray> lines = readFile(log).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(" first"));
    EXPECT_TRUE(lines.at(1).endsWith(" second line"));

    const QString big(1000, QLatin1Char('x'));
    // 200 lines of about 1000 bytes far exceed kUpdateLogMaxBytes, so the log rolls over into
    // update.log.1; each file may exceed the limit by at most one line's slack, and exactly two
    // files remain.
    for (int i = 0; i < 200; ++i)
        AppendUpdateLog(folder, big);
    EXPECT_LE(QFileInfo(log).size(), kUpdateLogMaxBytes + 2000);
    EXPECT_LE(QFileInfo(log + QStringLiteral(".1")).size(), kUpdateLogMaxBytes + 2000);
    EXPECT_TRUE(QFileInfo::exists(log + QStringLiteral(".1")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}
