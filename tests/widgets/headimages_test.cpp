// SPDX-License-Identifier: GPL-3.0-or-later
// Head images shown in the lists: custom heads come from peers' files.
#include "testsupport.h"

#include "common/datafolders.h"
#include "peers/core/heads.h"
#include "session/qorclient.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "widgets/headimages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace qor;
using qor::test::writeFile;

namespace {

// Returns PNG bytes for a square image of one colour, side pixels on each edge.
QByteArray png(int side, Qt::GlobalColor color)
{
    return test::pngBytes(side, side, color);
}

} // namespace

TEST(HeadImages, CustomHeadsAreDecodedOnlyWithinTheSizeLimitAndAgainWhenTheyChange)
{
    // Sets up a temporary data root, an upgraded and opened database, and a client with its own
    // identity and loaded roster, so that heads have folders and records to use.
    test::TempDataRoot root;
    PrepareDataFolder();
    TDMOperate dm;
    ASSERT_TRUE(TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()));
    ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
    TQorClient client(dm);
    client.setIdentity({QStringLiteral("mypc"), QStringLiteral("10.0.0.1"), QStringLiteral("AAAAAAAAAAAA"), QString()});
    client.loadRoster();
    // A peer's head registered as a custom image; its small copy is what is shown.
    const QString mac = QStringLiteral("BBBBBBBBBBBB");
    // The peer's image is written before its card is applied. With UserInHead naming that file,
    // ApplyUserCard registers the head as a custom image.
    writeFile(THeads::peerFolder(mac) + QStringLiteral("h.png"), png(40, Qt::red));
    TUserCard b;
    b.UserMac = mac;
    b.UserName = QStringLiteral("b");
    b.UserHead = QStringLiteral("3");
    b.UserInHead = QStringLiteral("h.png");
    client.roster().ApplyUserCard(b);
    const int index = client.roster().user(mac)->headIndex;
    // Custom heads take indexes from kFirstCustomImage upward. headImage(index) gives the file
    // that the cases below overwrite.
    ASSERT_GE(index, THeads::kFirstCustomImage);
    const QString file = client.heads().headImage(index);

    THeadImages images(client.heads());
    // The images at index 2 serve as the built-in fallback. A refused file must produce exactly
    // these images, compared whole.
    const QImage fallbackSmall = images.small(2).toImage();
    const QImage fallbackLarge = images.large(2).toImage();
    struct Case {
        const char *what;
        QByteArray bytes;
        Qt::GlobalColor shown; // Qt::transparent: the built-in fallback
    };
    // The cases rewrite the same file in order. First red is shown. Then a 1500-pixel image goes
    // over the 1024 limit, so the fallback is shown. Then blue shows the head is decoded again
    // after the change instead of staying on the fallback.
    const Case cases[] = {
        {"red", png(20, Qt::red), Qt::red},
        {"above 1024 pixels", png(1500, Qt::green), Qt::transparent},
        {"changed again", png(20, Qt::blue), Qt::blue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file, c.bytes);
        for (bool large : {false, true}) {
            const QImage shown = (large ? images.large(index) : images.small(index)).toImage();
            if (c.shown == Qt::transparent)
                EXPECT_TRUE(shown == (large ? fallbackLarge : fallbackSmall));
            else
                EXPECT_EQ(shown.pixelColor(5, 5), QColor(c.shown));
        }
    }
}
