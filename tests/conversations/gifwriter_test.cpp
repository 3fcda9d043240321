// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifwriter.h"

#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

// Converts whatever format Qt's GIF reader returns to ARGB32, so the pixel comparisons below see
// one layout; if reading fails, the image is null and the size assertion catches it.
QImage decode(const QByteArray &gif)
{
    return QImage::fromData(gif, "GIF").convertToFormat(QImage::Format_ARGB32);
}

// Calls pixel once per coordinate, row by row (y outer, x inner), so a generator that draws random
// numbers fills the image in the same order every run.
QImage make(int w, int h, const std::function<QRgb(int, int)> &pixel)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, pixel(x, y));
    return image;
}

// Each case decodes through Qt's GIF reader back to exactly the quantised
// picture: palette colour per index, transparent where the source was.
TEST(GifWriter, DecodesToTheQuantisedPicture)
{
    // A fixed seed makes the noise case produce the same picture and the same palette on every
    // run.
    std::mt19937 random(7);
    const struct {
        const char *name;
        QImage image;
        // When set, each fully opaque source pixel must also decode to its exact source colour,
        // not just to its palette entry.
        bool exactColours; // at most 255 colours: no quantising loss
    } cases[] = {
        {"single pixel", make(1, 1, [](int, int) { return qRgb(10, 20, 30); }), true},
        {"one colour, long runs", make(200, 150, [](int, int) { return qRgb(200, 100, 0); }), true},
        {"few colours with holes",
         make(37, 23, [](int x, int y) { return (x + y) % 5 == 0 ? 0u : qRgb(x * 6, y * 10, (x * y) % 256); }), false},
        {"noise: many colours, table resets",
         make(128, 128, [&](int, int) { return qRgb(random() % 256, random() % 256, random() % 256); }), false},
    };
    for (const auto &c : cases) {
        const qor::art::IndexedImage indexed = qor::art::quantise(c.image);
        ASSERT_LE(indexed.palette.size(), 255) << c.name;
        const QImage back = decode(qor::art::encodeGif(indexed));
        ASSERT_EQ(back.size(), c.image.size()) << c.name;
        int mismatches = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x) {
                // Indices are stored row by row: in the 37-wide case, pixel (2, 1) reads entry 1 *
                // 37 + 2 = 39.
                const int index = indexed.indices[y * back.width() + x];
                // Transparent pixels are compared as 0 on both sides, because a decoded pixel with
                // alpha 0 may carry any RGB.
                const QRgb expected = index == indexed.transparentIndex ? 0u : indexed.palette[index];
                const QRgb got = qAlpha(back.pixel(x, y)) == 0 ? 0u : back.pixel(x, y);
                // Mismatches are counted rather than asserted per pixel, so a bad case reports one
                // failure with a total.
                mismatches += got != expected;
                if (c.exactColours && qAlpha(c.image.pixel(x, y)) == 255)
                    mismatches += got != c.image.pixel(x, y);
            }
        EXPECT_EQ(mismatches, 0) << c.name;
    }
}

TEST(GifWriter, QuantisingKeepsSmoothPicturesClose)
{
    // The colours vary smoothly: at x = 10, y = 5 they are red 10, green (30 + 10) % 256 = 40 and
    // blue 255 - 22 = 233.
    const QImage gradient =
        make(256, 64, [](int x, int y) { return qRgb(x, (x * 3 + y * 2) % 256, 255 - (y * 4 + x / 4) % 256); });
    const QImage back = decode(qor::art::encodeGif(gradient));
    ASSERT_EQ(back.size(), gradient.size());
    double error = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x) {
            const QRgb a = gradient.pixel(x, y), b = back.pixel(x, y);
            error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // The mean absolute error per channel, over 256 * 64 * 3 = 49152 samples, must stay under 12
    // out of 255.
    EXPECT_LT(error / (back.width() * back.height() * 3), 12.0);
}

} // namespace
