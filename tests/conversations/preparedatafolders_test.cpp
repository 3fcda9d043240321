// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/datafolders.h"
#include "conversations/core/preparedatafolders.h"
#include "qorresources.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using qor::test::writeFile;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares the same as an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PrepareDataFolders, EmptiesTempMakesFoldersAndWritesTheEmoticons)
{
    qor::test::TempDataRoot root;
    namespace paths = qor::paths;
    // Seeds stale temp content, including a nested folder, plus two face files: one with its own
    // content and one left empty.
    writeFile(paths::tempFolder() + QStringLiteral("old.bmp"), "x");
    writeFile(paths::tempFolder() + QStringLiteral("deep/er/file.txt"), "y");
    writeFile(paths::defaultFaceFolder() + QStringLiteral("3.gif"), "mine");
    writeFile(paths::defaultFaceFolder() + QStringLiteral("5.gif"), ""); // as a power cut may leave it

    ASSERT_TRUE(qor::PrepareDataFolders());

    EXPECT_TRUE(QFileInfo(paths::tempFolder()).isDir());
    // Hidden entries are counted too, so a leftover dot-file would make the folder non-empty.
    EXPECT_TRUE(QDir(paths::tempFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    for (const QString &folder : {paths::sendFaceFolder(), paths::receiveFaceFolder(), paths::defaultFaceFolder()})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << qPrintable(folder);

    // Registers the program's resources so the ":/faces" pictures can be read for comparison.
    qor::initResources();
    const QStringList written = QDir(paths::defaultFaceFolder()).entryList(QDir::Files);
    // Exactly 105 files, named 0 to 104, are expected: the seeded 3.gif and 5.gif are among them,
    // and the empty 5.gif must now hold the resource picture.
    EXPECT_EQ(written.size(), 105);
    for (int k = 0; k < 105; ++k) {
        const QString file = paths::defaultFaceFolder() + QStringLiteral("%1.gif").arg(k);
        ASSERT_TRUE(QFile::exists(file)) << k;
        if (k == 3)
            EXPECT_EQ(readAll(file), QByteArray("mine")); // an existing picture is kept
        else
            EXPECT_EQ(readAll(file), readAll(QStringLiteral(":/faces/%1.gif").arg(k))) << k;
        EXPECT_TRUE(QFileInfo(file).isWritable()) << k;
    }
}

TEST(PrepareDataFolders, MakesTempWhenMissingAndLeavesWrittenFilesAlone)
{
    qor::test::TempDataRoot root;
    namespace paths = qor::paths;
    // A fresh data root has no temp folder yet, so the first run has to create it.
    ASSERT_FALSE(QFileInfo::exists(paths::tempFolder()));
    ASSERT_TRUE(qor::PrepareDataFolders());
    EXPECT_TRUE(QFileInfo(paths::tempFolder()).isDir());

    const QString face = paths::defaultFaceFolder() + QStringLiteral("104.gif");
    writeFile(face, "edited");
    writeFile(paths::tempFolder() + QStringLiteral("again.tmp"), "z");
    // A second run still empties temp but keeps a face file the user has edited.
    ASSERT_TRUE(qor::PrepareDataFolders());
    EXPECT_EQ(readAll(face), QByteArray("edited"));
    EXPECT_FALSE(QFileInfo::exists(paths::tempFolder() + QStringLiteral("again.tmp")));
}

} // namespace
