// SPDX-License-Identifier: GPL-3.0-or-later
// The qor-rendezvous program's log: errors on standard error, and no time stamps of its own when
// the journal (JOURNAL_STREAM) stamps every line.
#include <QProcess>
#include <QRegularExpression>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

struct LogCase {
    const char *name;
    bool underJournal;
    const char *errorLine; // the whole of standard error
};

class RendezvousProgramLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(RendezvousProgramLog, AnErrorGoesToStandardErrorStampedOnlyOffTheJournal)
{
    // A port already taken: the server cannot listen and says so.
    QUdpSocket taken;
    ASSERT_TRUE(taken.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("JOURNAL_STREAM"));
    if (GetParam().underJournal)
        env.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("8:12345"));
    server.setProcessEnvironment(env);
    server.start(QStringLiteral(QOR_RENDEZVOUS_BINARY), {QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                                         QStringLiteral("--port"), QString::number(taken.localPort())});
    ASSERT_TRUE(server.waitForFinished(20000));
    EXPECT_EQ(server.exitCode(), 1);
    EXPECT_EQ(server.readAllStandardOutput(), QByteArray());
    const QString error = QString::fromUtf8(server.readAllStandardError());
    const QRegularExpression expected(
        QString::fromLatin1(GetParam().errorLine)
            .arg(QRegularExpression::escape(QStringLiteral("127.0.0.1:%1").arg(taken.localPort()))));
    EXPECT_TRUE(expected.match(error).hasMatch()) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendezvousProgramLog,
    ::testing::Values(LogCase{"Journal", true, R"(^error cannot listen on %1: [^\n]*\n$)"},
                      LogCase{"Terminal", false,
                              R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z error cannot listen on %1: [^\n]*\n$)"}),
    [](const ::testing::TestParamInfo<LogCase> &info) { return std::string(info.param.name); });

} // namespace
