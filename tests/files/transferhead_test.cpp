// SPDX-License-Identifier: GPL-3.0-or-later
#include "filestestutil.h"

#include "common/datafolders.h"
#include "common/gbk.h"
#include "files/core/transferhead.h"
#include "files/core/wirepaths.h"
#include "testsupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

// The head is 280 bytes. The mark is at 0 and the command at 1, with bytes 2–7 zeroed. The size
// takes 8 bytes, then purpose and context 4 each. A length byte sits at 24, with up to 255 name
// bytes from 25. The mark is never set here, yet the encoding holds '*'.
TEST(TransferHead, EncodesFieldByFieldLittleEndian)
{
    TTransferHead h;
    h.Cmd = TTransferHead::cmdTotal;
    // The high byte 0x01 lands at offset 12, which shows all 8 size bytes are written.
    h.Size = 0x0000000123456789LL; // beyond 32 bits
    h.Purpose = -1;
    h.Context = 0x01020304;
    h.Name = "proj";
    const QByteArray bytes = encodeTransferHead(h);
    ASSERT_EQ(bytes.size(), 280);
    EXPECT_EQ(bytes, rawHead('*', 4, 0x0000000123456789LL, -1, 0x01020304, "proj"));
    // Spot-check the layout against literal bytes.
    EXPECT_EQ(bytes.mid(0, 2), QByteArray("*\x04", 2));
    EXPECT_EQ(bytes.mid(2, 6), QByteArray(6, '\0'));
    EXPECT_EQ(bytes.mid(8, 8), QByteArray("\x89\x67\x45\x23\x01\x00\x00\x00", 8));
    // Purpose -1 is stored as four 0xFF bytes, its two's-complement form.
    EXPECT_EQ(bytes.mid(16, 4), QByteArray("\xFF\xFF\xFF\xFF", 4));
    EXPECT_EQ(bytes.mid(20, 4), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(bytes.mid(24, 5), QByteArray("\x04proj", 5));
    // 29 + 251 = 280: every name byte after "proj" is zero.
    EXPECT_EQ(bytes.mid(29), QByteArray(251, '\0'));
}

TEST(TransferHead, DecodesAndIgnoresPaddingAndNameTail)
{
    QByteArray bytes = rawHead('*', 1, -5, 99, 0, "sub\\b.txt");
    for (int i = 2; i < 8; ++i)
        bytes[i] = char(0xEE);
    // The 9-byte name fills offsets 25 to 33, so everything from 34 on lies beyond its length and
    // must be ignored.
    for (int i = 25 + 9; i < 280; ++i)
        bytes[i] = 'x'; // left over from an earlier, longer name
    const auto h = decodeTransferHead(bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Mark, '*');
    EXPECT_EQ(h->Cmd, 1);
    EXPECT_EQ(h->Size, -5);
    EXPECT_EQ(h->Purpose, 99);
    EXPECT_EQ(h->Context, 0);
    EXPECT_EQ(h->name(), QStringLiteral("sub\\b.txt"));
    // Encoding again gives zero padding and a clean tail, so the decoded value keeps none of the
    // garbage.
    EXPECT_EQ(encodeTransferHead(*h), rawHead('*', 1, -5, 99, 0, "sub\\b.txt"));

    // Only exactly 280 bytes decode; 279 or 281 are refused.
    EXPECT_FALSE(decodeTransferHead(bytes.left(279)));
    EXPECT_FALSE(decodeTransferHead(bytes + "x"));
    // A bad mark is reported, not hidden: the caller ends the conversation.
    bytes[0] = '#';
    // The head still decodes with '#' as its mark.
    EXPECT_EQ(decodeTransferHead(bytes)->Mark, '#');
}

TEST(TransferHead, NamesAreCutTo255Bytes)
{
    TTransferHead h;
    h.Name = QByteArray(300, 'a');
    QByteArray bytes = encodeTransferHead(h);
    // A 300-byte name keeps its first 255 bytes, and the length byte says 255.
    EXPECT_EQ(quint8(bytes[24]), 255);
    EXPECT_EQ(decodeTransferHead(bytes)->Name, QByteArray(255, 'a'));

    h.setName(QString(256, QLatin1Char('b')));
    EXPECT_EQ(h.Name, QByteArray(255, 'b'));

    // Two bytes per character in GBK: the cut keeps whole characters.
    h.setName(QString(200, QChar(0x6587)));
    // 200 characters make 400 GBK bytes; cutting at 255 would split a character, so it keeps 127
    // characters, which is 254 bytes.
    EXPECT_EQ(h.Name.size(), 254);
    EXPECT_EQ(h.name(), QString(127, QChar(0x6587)));
    EXPECT_EQ(toGbk(QStringLiteral("文")), h.Name.left(2));
}

TEST(WirePaths, FolderEntriesStayBelowTheTarget)
{
    struct Case {
        const char *wire;
        const char *disk; // nullptr: refused
    };
    // Backslashes become '/' and a trailing one is dropped. "..b" is an ordinary name, but a ".."
    // step that climbs out, an absolute path, an empty name or a lone separator is refused.
    const Case cases[] = {
        {"a.txt", "a.txt"},       {"sub\\b.txt", "sub/b.txt"},
        {"sub\\", "sub"},         {"a\\..b\\c", "a/..b/c"},
        {"..\\x", nullptr},       {"sub\\..\\..\\x", nullptr},
        {"..", nullptr},          {"\\x", nullptr},
        {"/etc/passwd", nullptr}, {"", nullptr},
        {"\\", nullptr},          {"sub/../x", nullptr},
    };
    for (const Case &c : cases) {
        const auto got = files::safeRelativePath(QString::fromUtf8(c.wire));
        if (c.disk) {
            ASSERT_TRUE(got) << c.wire;
            EXPECT_EQ(*got, QString::fromUtf8(c.disk)) << c.wire;
        } else {
            // On a wrong accept, the path that came back is printed to help find the cause.
            EXPECT_FALSE(got) << c.wire << " -> " << qPrintable(got.value_or(QString()));
        }
    }
    EXPECT_EQ(files::toWireRelative(QStringLiteral("sub/b.txt")), QStringLiteral("sub\\b.txt"));
}

TEST(WirePaths, RequestNames)
{
    TempDataRoot root;
    EXPECT_TRUE(files::isFolderRequest(QStringLiteral("/srv/proj\\")));
    EXPECT_FALSE(files::isFolderRequest(QStringLiteral("/srv/proj")));
    EXPECT_FALSE(files::isFolderRequest(QStringLiteral("/srv/proj/")));
    // A trailing backslash marks a folder request. It is removed on expansion, while a forward
    // slash gives no folder mark.
    EXPECT_EQ(files::expandRequestPath(QStringLiteral("/srv/proj\\")), QStringLiteral("/srv/proj"));
    EXPECT_EQ(files::expandRequestPath(QStringLiteral("/srv/a.txt")), QStringLiteral("/srv/a.txt"));
    // The ".\QorData\UserHead\" prefix expands into paths::userHeadFolder(); both sides are
    // cleaned before they are compared.
    EXPECT_EQ(QDir::cleanPath(files::expandRequestPath(QStringLiteral(".\\QorData\\UserHead\\me.jpg"))),
              QDir::cleanPath(paths::userHeadFolder() + QStringLiteral("me.jpg")));
    // The last path part is returned whether or not a trailing '/' follows it.
    EXPECT_EQ(files::folderOwnName(QStringLiteral("/srv/docs/proj")), QStringLiteral("proj"));
    EXPECT_EQ(files::folderOwnName(QStringLiteral("/srv/docs/proj/")), QStringLiteral("proj"));
}
