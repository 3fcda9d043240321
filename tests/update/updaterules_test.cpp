// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/core/updatelist.h"
#include "update/core/updatercommandline.h"
#include "update/core/updateversion.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;

// A version counts only with exactly four dot-separated decimal parts after trimming; parts
// compare as numbers from the left, and any malformed side makes the answer false.
TEST(UpdateVersion, ComparesFourNumericParts)
{
    struct Case {
        const char *current, *offered;
        bool newer;
    };
    const Case cases[] = {
        {"1.0.9.0", "1.0.10.0", true},                                 // numbers, not text
        {"1.0.10.0", "1.0.9.0", false}, {"1.0.1.0", "1.0.1.0", false}, // equal
        {"1.0.1.0", "1.0.2.0", true},   {"1.0.1.0", "2.0.0.0", true},
        {"2.0.0.0", "1.9.9.9", false}, // the first differing part decides
        {"1.0.1.0", "1.1", false},     // not four parts
        {"1.1", "1.0.2.0", false},      {"1.0.1.0", "1.0.2.0.0", false},
        {"1.0.1.0", "1.0.x.0", false}, // not a decimal integer
        {"1.0.1.0", "1.0.+2.0", false}, {"1.0.1.0", "1.0..2", false},
        {"1.0.1.0", "", false},         {"", "1.0.2.0", false},
        {" 1.0.1.0", "1.0.2.0 ", true}, // the list's surrounding blanks do not count
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.current), QString::fromLatin1(c.offered)), c.newer)
            << c.current << " -> " << c.offered;
}

TEST(UpdateVersion, OwnVersionHasFourPartsAndMajorIsTheFirst)
{
    // MajorPart returns the text before the first dot, or the whole string when there is no dot.
    EXPECT_EQ(OwnVersion().split(QLatin1Char('.')).size(), 4) << OwnVersion().toStdString();
    EXPECT_FALSE(IsNewerVersion(OwnVersion(), OwnVersion()));
    EXPECT_EQ(MajorPart(QStringLiteral("12.3.4.5")), QStringLiteral("12"));
    EXPECT_EQ(MajorPart(QStringLiteral("7")), QStringLiteral("7"));
}

TEST(UpdateVersion, FileVersionIsReadFromTheMarker)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prog"));
    struct Case {
        QByteArray content;
        const char *version;
    };
    // ReadFileVersion looks for kFileVersionMarker followed by a four-part version; a marker
    // followed by anything else, as in the second and third cases, is passed over.
    const QByteArray marker(kFileVersionMarker);
    const Case cases[] = {
        {"\x7f"
         "ELF...." +
             marker + "1.0.0.6" + QByteArray(1, '\0') + "rest",
         "1.0.0.6"},
        {marker + QByteArray(1, '\0') + "code " + marker + "2.3.4.5\n",
         "2.3.4.5"}, // the reader's own literal is skipped
        {marker + "1.0.6", ""},
        {"no version at all", ""},
        {QByteArray((1 << 20) - 7, 'a') + marker + "10.20.30.40", "10.20.30.40"}, // across a read's border
    };
    for (const Case &c : cases) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        EXPECT_EQ(ReadFileVersion(file), QString::fromLatin1(c.version)) << c.content.left(40).constData();
    }
    // A file that cannot be opened yields an empty version rather than an error.
    EXPECT_EQ(ReadFileVersion(dir.filePath(QStringLiteral("missing"))), QString());
}

// The updater is the one beside the program, never one of the build tree the program came from.
TEST(UpdateVersion, TheShippedUpdaterIsBesideTheProgramOnly)
{
    QTemporaryDir dir;
    const QString beside = dir.filePath(QStringLiteral("UpdateQor"));
    // The build tree's updater must exist, so the result below proves it is ignored rather than
    // merely absent.
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(QOR_BUILT_UPDATER))); // the one an old fallback took
    // The path beside the program is returned whether or not a file is there yet.
    EXPECT_EQ(ShippedUpdater(dir.path()), beside);
    QFile f(beside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(ShippedUpdater(dir.path()), beside);
}

// Keys match in any case, values are trimmed, CRLF and a missing final newline are accepted, and
// the first of two Version lines wins.
TEST(UpdateList, ParsesAndRefusesMalformedLists)
{
    struct Case {
        const char *text;
        bool usable;
        const char *version, *file, *exe;
    };
    const Case cases[] = {
        {"Version=1.0.2.0\nUpdateFileName=qor-1.0.2.0.run\nExeFileName=Qor\n", true, "1.0.2.0", "qor-1.0.2.0.run",
         "Qor"},
        {"version = 1.0.2.0\r\nUPDATEFILENAME= p.run \r\n", true, "1.0.2.0", "p.run", ""}, // any case, CRLF
        {"Version=1.0.2.0\nUpdateFileName=p.run", true, "1.0.2.0", "p.run", ""},
        {"Version=1.0.2.0;UpdateFileName=p.run\n", false, "", "", ""}, // one line
        {"Version=1.0.2.0\n", false, "", "", ""},                      // fewer than two lines: not read at all
        {"", false, "", "", ""},
        {"Version=\nUpdateFileName=p.run\n", false, "", "p.run", ""},        // blank key
        {"Version=1.0.2.0\nUpdateFileName=   \n", false, "1.0.2.0", "", ""}, // blank after trimming
        {"junk\nmore junk\n", false, "", "", ""},
        {"Version=1.0.2.0\nUpdateFileName=p.run\nExeFileName=  \n", true, "1.0.2.0", "p.run", ""},
        {"Version=1.0.2.0\nVersion=9.9.9.9\nUpdateFileName=p.run\n", true, "1.0.2.0", "p.run", ""},
    };
    for (const Case &c : cases) {
        const TUpdateList l = ParseUpdateList(QByteArray(c.text));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(l.usable, c.usable);
        // Fields are only compared where a value is expected; an unusable list may leave them
        // partly filled.
        if (c.usable || *c.version || *c.file) {
            EXPECT_EQ(l.Version, QString::fromLatin1(c.version));
            EXPECT_EQ(l.UpdateFileName, QString::fromLatin1(c.file));
        }
        EXPECT_EQ(l.ExeFileName, QString::fromLatin1(c.exe));
    }
}

// A plain file name has no separator and is not empty, "." or ".."; a relative path may hold
// slashes but no leading slash, "..", backslash or empty segment.
TEST(UpdateList, NamesFromTheServerStayInsideTheirFolder)
{
    EXPECT_TRUE(IsPlainFileName(QStringLiteral("qor-1.0.2.0.run")));
    for (const char *bad : {"", ".", "..", "../x", "a/b", "a\\b", "/etc/passwd"})
        EXPECT_FALSE(IsPlainFileName(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(IsSafeRelativePath(QStringLiteral("bin/Qor")));
    for (const char *bad : {"", "/usr/bin/x", "../Qor", "bin/../../x", "\\x", "a//b"})
        EXPECT_FALSE(IsSafeRelativePath(QString::fromLatin1(bad))) << bad;
}

TEST(UpdaterCommandLine, FiveArgumentsWithTheRestartTarget)
{
    const QString base = UpdateBaseAddress(QStringLiteral("updates.example"));
    EXPECT_EQ(base, QStringLiteral("http://updates.example/uploadfiles/QorUpdata/"));
    EXPECT_EQ(UpdateListAddress(QStringLiteral("h:8080")),
              QStringLiteral("http://h:8080/uploadfiles/QorUpdata/Qor_Update.txt"));

    // The five arguments are mode "1", base address, package name, program to wait for and program
    // to restart, the last being ExeFileName resolved in the program's folder: /opt/qor plus
    // QorNew.
    const QStringList withExe =
        UpdaterArguments(base, QStringLiteral("p.run"), QStringLiteral("/opt/qor/Qor"), QStringLiteral("QorNew"));
    EXPECT_EQ(withExe, (QStringList{"1", base, "p.run", "/opt/qor/Qor", "/opt/qor/QorNew"}));
    // Absent or blank ExeFileName: argument 5 equals argument 4.
    for (const QString &exe : {QString(), QStringLiteral("   ")}) {
        const QStringList args = UpdaterArguments(base, QStringLiteral("p.run"), QStringLiteral("/opt/qor/Qor"), exe);
        ASSERT_EQ(args.size(), 5);
        EXPECT_EQ(args.at(4), args.at(3));
    }
}

// Mode 1 needs five arguments and mode 2 six with a nonzero numeric port; mode 3 is never valid, a
// non-numeric mode reads as 0, and the mode is reported even when the arguments are not valid.
TEST(UpdaterCommandLine, TheUpdaterReadsOnlyCompleteArguments)
{
    struct Case {
        QStringList args;
        bool valid;
        int mode;
    };
    const Case cases[] = {
        {{"1", "http://h/u/", "p.run", "/a/Qor", "/a/Qor"}, true, 1},
        {{"2", "10.0.0.2", "21112", "./Update/p.run", "/a/Qor", "/a/Qor"}, true, 2},
        {{"3", "http://h/u/", "p.run", "/a/Qor", "/a/Qor"}, false, 3},
        {{"x", "http://h/u/", "p.run", "/a/Qor", "/a/Qor"}, false, 0},
        {{"1", "http://h/u/", " ", "/a/Qor", "/a/Qor"}, false, 1},
        {{"1", "http://h/u/", "p.run", "/a/Qor"}, false, 1},
        {{"2", "10.0.0.2", "0", "./p.run", "/a/Qor", "/a/Qor"}, false, 2},
        {{"2", "10.0.0.2", "port", "./p.run", "/a/Qor", "/a/Qor"}, false, 2},
        {{}, false, 0},
    };
    for (const Case &c : cases) {
        const TUpdaterArgs a = ParseUpdaterArgs(c.args);
        EXPECT_EQ(a.valid, c.valid) << c.args.join(' ').toStdString();
        EXPECT_EQ(a.mode, c.mode) << c.args.join(' ').toStdString();
    }
    const TUpdaterArgs one = ParseUpdaterArgs({"1", "http://h/u/", "p.run", "/a/Qor", "/b/Qor"});
    EXPECT_EQ(one.address, QStringLiteral("http://h/u/"));
    EXPECT_EQ(one.packageName, QStringLiteral("p.run"));
    EXPECT_EQ(one.waitFor, QStringLiteral("/a/Qor"));
    EXPECT_EQ(one.restart, QStringLiteral("/b/Qor"));
}
