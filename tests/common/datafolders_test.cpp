#include "common/datafolders.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace qor;

TEST(DataFolders, FollowQorHome)
{
    test::TempDataRoot root;
    EXPECT_EQ(dataRoot(), root.path());
    EXPECT_EQ(paths::databaseFile(), root.path() + QStringLiteral("/QorData/QorInfo.qor"));
    EXPECT_EQ(paths::oldDatabaseFile(), root.path() + QStringLiteral("/Data/QorInfo.qor"));
    EXPECT_EQ(paths::defaultFaceFolder(), root.path() + QStringLiteral("/QorData/face/DefaultFace/"));
    EXPECT_EQ(paths::iniFile(), root.path() + QStringLiteral("/Qor.INI"));
}
