// SPDX-License-Identifier: GPL-3.0-or-later
// A writer killed with SIGKILL at any moment loses no committed row and
// leaves a file that opens and passes an integrity check.
#include "testsupport.h"

#include "store/dbupdate.h"
#include "store/dmoperate.h"

#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace qor;

TEST(StoreCrash, KilledWriterLosesNoCommittedRow)
{
    test::TempDataRoot root;
    const QString path = root.file(QStringLiteral("crash.qor"));
    const QString pw = QStringLiteral("pw");
    ASSERT_TRUE(CreateDatabaseFile(path, pw));
    const QString writer = test::testBinaryDir() + QStringLiteral("/store_writer");
    int committed = 0;
    for (int round = 0; round < 6; ++round) {
        QProcess child;
        child.start(writer, {path, pw});
        ASSERT_TRUE(child.waitForStarted(5000)) << writer.toStdString();
        // Let it write for a random while, then kill it mid-stream.
        const int wantLines = 20 + int(QRandomGenerator::global()->bounded(400));
        int lines = 0;
        QByteArray pending;
        while (lines < wantLines && child.state() == QProcess::Running) {
            child.waitForReadyRead(2000);
            pending += child.readAllStandardOutput();
            lines = int(pending.count('\n'));
        }
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        child.kill(); // SIGKILL
        child.waitForFinished(5000);
        pending += child.readAllStandardOutput();
        committed += int(pending.count('\n'));

        TDMOperate dm;
        ASSERT_TRUE(dm.OpenDatabase(path, pw)) << "round " << round;
        QVariant check, rows;
        ASSERT_TRUE(dm.connection().scalar(QStringLiteral("PRAGMA integrity_check"), {}, check));
        EXPECT_EQ(check.toString(), QStringLiteral("ok"));
        ASSERT_TRUE(dm.connection().scalar(
            QStringLiteral("select (select count(*) from Tb_Talk_User) + (select count(*) from Tb_Talk_Group)"), {},
            rows));
        // Every id the writer reported is there; at most the one in flight more.
        EXPECT_GE(rows.toInt(), committed) << "round " << round;
        EXPECT_LE(rows.toInt(), committed + 1) << "round " << round;
        committed = rows.toInt();
    }
}
