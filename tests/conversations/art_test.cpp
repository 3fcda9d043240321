// SPDX-License-Identifier: GPL-3.0-or-later
#include "qorresources.h"

#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <gtest/gtest.h>

namespace {

// Converting to 32-bit ARGB makes pixel() and qAlpha() comparable whatever format the file decodes
// to. A missing resource stays a null image, which the tests use to find where a numbered set
// ends.
QImage load(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// Walks the dimensions of a and compares whole ARGB values, so b must be at least as large as a;
// alpha differences count too.
int differingPixels(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Every pair differs in at least a tenth of its pixels: distinct at a glance,
// not by a stray pixel.
void expectPairwiseDistinct(const QList<QImage> &images, const char *what)
{
    for (int i = 0; i < images.size(); ++i)
        for (int j = i + 1; j < images.size(); ++j) {
            // The threshold is a tenth of the first image's area in integer division: 40x40 heads
            // need 160 differing pixels, 20x20 heads 40, and 24x24 emoticons 57.
            const int minimum = images[i].width() * images[i].height() / 10;
            EXPECT_GE(differingPixels(images[i], images[j]), minimum) << what << " " << i << " and " << j;
        }
}

class Art : public ::testing::Test {
protected:
    // Runs before each test, ahead of any lookup of a :/ path.
    void SetUp() override { qor::initResources(); }
};

TEST_F(Art, HeadsLoadAtBothSizesAndDiffer)
{
    for (const auto &[folder, size] : {std::pair{"large", 40}, std::pair{"small", 20}}) {
        QList<QImage> heads;
        // Each folder holds heads 0 to 72, 73 in all. The null result for 73 after the loop proves
        // there is no extra head.
        for (int n = 0; n <= 72; ++n) {
            const QImage head = load(QStringLiteral(":/heads/%1/%2.png").arg(QLatin1String(folder)).arg(n));
            ASSERT_FALSE(head.isNull()) << folder << " " << n;
            EXPECT_EQ(head.size(), QSize(size, size)) << folder << " " << n;
            heads << head;
        }
        EXPECT_TRUE(load(QStringLiteral(":/heads/%1/73.png").arg(QLatin1String(folder))).isNull());
        expectPairwiseDistinct(heads, folder);
    }
}

TEST_F(Art, EmoticonsAreDistinctTransparentGifs)
{
    QList<QImage> faces;
    for (int k = 0; k < 105; ++k) {
        const QString path = QStringLiteral(":/faces/%1.gif").arg(k);
        QImageReader reader(path);
        // The reader reports the real format, not the extension. The movie check then proves the
        // first frame decodes at 24x24 through the animation path as well as the still-image path.
        EXPECT_EQ(reader.format(), QByteArray("gif")) << k;
        QMovie movie(path);
        ASSERT_TRUE(movie.isValid()) << k;
        ASSERT_TRUE(movie.jumpToFrame(0)) << k;
        EXPECT_EQ(movie.currentImage().size(), QSize(24, 24)) << k;

        const QImage face = load(path);
        ASSERT_EQ(face.size(), QSize(24, 24)) << k;
        int opaque = 0, clear = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const int a = qAlpha(face.pixel(x, y));
                // Alpha must be fully on or fully off. At least an eighth of the 576 pixels (more
                // than 72) must be opaque, and at least one must be transparent.
                EXPECT_TRUE(a == 0 || a == 255) << k;
                (a ? opaque : clear)++;
            }
        EXPECT_GT(opaque, 24 * 24 / 8) << k;
        EXPECT_GT(clear, 0) << k;
        faces << face;
    }
    EXPECT_TRUE(load(QStringLiteral(":/faces/105.gif")).isNull());
    expectPairwiseDistinct(faces, "emoticons");
}

TEST_F(Art, IconsHaveTheirSizes)
{
    const struct {
        const char *path;
        int size;
    } cases[] = {
        {":/icons/group.png", 20},    {":/icons/group_large.png", 40},   {":/icons/status/2.png", 16},
        {":/icons/status/3.png", 16}, {":/icons/status/4.png", 16},      {":/icons/status/5.png", 16},
        {":/icons/qor.png", 64},      {":/icons/tray.png", 32},          {":/icons/tray_blank.png", 32},
        {":/icons/dialog/0.png", 41}, {":/icons/dialog/1.png", 41},      {":/icons/dialog/2.png", 41},
        {":/icons/dialog/3.png", 41}, {":/icons/folder_closed.png", 20}, {":/icons/folder_open.png", 20},
        {":/icons/wait.png", 24},
    };
    for (const auto &c : cases) {
        const QImage image = load(QLatin1String(c.path));
        ASSERT_FALSE(image.isNull()) << c.path;
        EXPECT_EQ(image.size(), QSize(c.size, c.size)) << c.path;
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 0;
        // The blank tray phase is empty; every other icon shows something.
        if (QLatin1String(c.path) == QLatin1String(":/icons/tray_blank.png"))
            EXPECT_EQ(opaque, 0);
        else
            EXPECT_GT(opaque, c.size * c.size / 8) << c.path;
    }
    // The status overlays 2 to 5 and the four dialog icons are each compared only within their own
    // set.
    QList<QImage> overlays, dialogIcons;
    for (int s = 2; s <= 5; ++s)
        overlays << load(QStringLiteral(":/icons/status/%1.png").arg(s));
    for (int k = 0; k < 4; ++k)
        dialogIcons << load(QStringLiteral(":/icons/dialog/%1.png").arg(k));
    expectPairwiseDistinct(overlays, "status");
    expectPairwiseDistinct(dialogIcons, "dialog");
}

} // namespace
