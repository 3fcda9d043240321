// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>

namespace qor::art {

// An image reduced to at most 255 opaque colours plus one transparent index.
struct IndexedImage {
    int width = 0;
    int height = 0;
    QList<QRgb> palette;        // opaque colours, at most 255
    QList<quint8> indices;      // row-major, one per pixel
    int transparentIndex = 255; // pixels with alpha below 128
};

// Median-cut palette of the opaque pixels; every pixel maps to its nearest entry.
IndexedImage quantise(const QImage &image);

// A single-frame GIF89a file with a 256-entry global colour table and the
// transparent index set in a graphic control extension.
QByteArray encodeGif(const IndexedImage &image);
QByteArray encodeGif(const QImage &image);

} // namespace qor::art
