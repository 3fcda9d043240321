// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/datafolders.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;

TEST(DataFolders, FollowQorHome)
{
    // Creating a TempDataRoot makes dataRoot() answer its path.
    test::TempDataRoot root;
    EXPECT_EQ(dataRoot(), root.path());
    // The database lives under QorData, the old database under Data, and the ini file at the root
    // itself.
    EXPECT_EQ(paths::databaseFile(), root.path() + QStringLiteral("/QorData/QorInfo.qor"));
    EXPECT_EQ(paths::oldDatabaseFile(), root.path() + QStringLiteral("/Data/QorInfo.qor"));
    EXPECT_EQ(paths::defaultFaceFolder(), root.path() + QStringLiteral("/QorData/face/DefaultFace/"));
    EXPECT_EQ(paths::iniFile(), root.path() + QStringLiteral("/Qor.INI"));
}

// Only a folder that says it is a portable install keeps the data beside the program.
struct PortableCase {
    const char *name;
    const char *file; // the file beside the program, none when empty
    bool portable;
};

class PortableInstall : public ::testing::TestWithParam<PortableCase> {};

TEST_P(PortableInstall, IsDecidedByAFileBesideTheProgram)
{
    QTemporaryDir programDir;
    // An empty file name means nothing is written beside the program.
    if (*GetParam().file) {
        ASSERT_TRUE(test::writeFile(programDir.filePath(QLatin1String(GetParam().file)), ""));
    }
    EXPECT_EQ(isPortableInstall(programDir.path()), GetParam().portable);
}

// Cases: an empty folder, the marker file, an ini left by an older portable install, and a file
// whose name only resembles the ini.
INSTANTIATE_TEST_SUITE_P(Cases, PortableInstall,
                         ::testing::Values(PortableCase{"WritableFolderOnly", "", false},
                                           PortableCase{"Marker", kPortableMarker, true},
                                           PortableCase{"SettingsOfAnOlderPortableInstall", "Qor.INI", true},
                                           PortableCase{"SomethingElse", "Qor.ini.bak", false}),
                         [](const ::testing::TestParamInfo<PortableCase> &info) {
                             // Each case's name becomes its test name.
                             return std::string(info.param.name);
                         });

TEST(PortableInstall, AMissingFolderIsNone)
{
    // An empty path and a folder that does not exist are both not portable installs.
    EXPECT_FALSE(isPortableInstall(QString()));
    EXPECT_FALSE(isPortableInstall(QStringLiteral("/nonexistent/qor")));
}

// The test program's folder is writable (root can write any folder) but has no marker: without
// QOR_HOME the data lives in $XDG_DATA_HOME/qor, never beside the program.
TEST(DataFolders, AWritableProgramFolderWithoutMarkerIsNotTheDataRoot)
{
    // The check means something only if the test program's folder has neither a marker nor an ini
    // file.
    ASSERT_FALSE(QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath(kPortableMarker)));
    ASSERT_FALSE(QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath("Qor.INI")));
    QTemporaryDir xdg;
    // Saves both variables, and whether they were set at all, so they can be restored exactly.
    const QByteArray home = qgetenv("QOR_HOME"), oldXdg = qgetenv("XDG_DATA_HOME");
    const bool hadHome = qEnvironmentVariableIsSet("QOR_HOME"), hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qunsetenv("QOR_HOME");
    qputenv("XDG_DATA_HOME", xdg.path().toLocal8Bit());
    // The root is read while the variables are changed, and the variables are restored before the
    // expectation, so later tests see the old environment.
    const QString root = dataRoot();
    hadHome ? qputenv("QOR_HOME", home) : qunsetenv("QOR_HOME");
    hadXdg ? qputenv("XDG_DATA_HOME", oldXdg) : qunsetenv("XDG_DATA_HOME");
    // Without QOR_HOME or a marker, the data root is the qor folder under XDG_DATA_HOME.
    EXPECT_EQ(root, xdg.path() + QStringLiteral("/qor"));
}
