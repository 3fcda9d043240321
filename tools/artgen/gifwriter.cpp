// SPDX-License-Identifier: GPL-3.0-or-later
#include "gifwriter.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <unordered_map>

namespace qor::art {

namespace {

// One distinct opaque colour and how many pixels carry it. The count weights both the choice of
// box to split and the averaged palette entry.
struct ColourCount {
    QRgb colour;
    qint64 count;
};

// A contiguous slice of the colour vector. Splitting only reorders colours inside the slice, so
// the boxes always tile [0, size) without overlap.
struct Box {
    int begin;
    int end; // exclusive, into the colour vector
};

// Channel 0 is red and 1 is green; any other value gives blue.
int channel(QRgb c, int ch)
{
    return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c);
}

// Widest channel of a box and its range.
std::pair<int, int> widest(const std::vector<ColourCount> &colours, const Box &b)
{
    std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (int i = b.begin; i < b.end; ++i)
        for (int ch = 0; ch < 3; ++ch) {
            lo[ch] = std::min(lo[ch], channel(colours[i].colour, ch));
            hi[ch] = std::max(hi[ch], channel(colours[i].colour, ch));
        }
    // On equal ranges the earlier channel wins, so red beats green and green beats blue.
    int best = 0;
    for (int ch = 1; ch < 3; ++ch)
        if (hi[ch] - lo[ch] > hi[best] - lo[best])
            best = ch;
    return {best, hi[best] - lo[best]};
}

// Takes the colours by value, so sorting never reorders the caller's vector. Splitting stops at
// maxColours boxes, or earlier once no box has two colours with a non-zero range. In that case the
// palette comes out shorter.
QList<QRgb> medianCut(std::vector<ColourCount> colours, int maxColours)
{
    std::vector<Box> boxes{{0, int(colours.size())}};
    while (int(boxes.size()) < maxColours) {
        // Split the box whose widest channel spans the most, weighted by its size
        // so large smooth areas get more entries than stray pixels.
        int pick = -1;
        double pickScore = 0;
        int pickChannel = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            if (boxes[i].end - boxes[i].begin < 2)
                continue;
            const auto [ch, range] = widest(colours, boxes[i]);
            qint64 weight = 0;
            for (int k = boxes[i].begin; k < boxes[i].end; ++k)
                weight += colours[k].count;
            // For example, a box with range 100 holding 400 pixels scores 100 * 20 = 2000, which
            // beats a box with range 200 holding 25 pixels (200 * 5 = 1000).
            const double score = double(range) * std::sqrt(double(weight));
            if (range > 0 && score > pickScore) {
                pick = i;
                pickScore = score;
                pickChannel = ch;
            }
        }
        if (pick < 0)
            break;
        Box b = boxes[pick];
        // Sorting only this box's slice leaves every other box's slice intact.
        std::sort(colours.begin() + b.begin, colours.begin() + b.end, [pickChannel](const auto &x, const auto &y) {
            return channel(x.colour, pickChannel) < channel(y.colour, pickChannel);
        });
        qint64 total = 0;
        for (int k = b.begin; k < b.end; ++k)
            total += colours[k].count;
        qint64 run = 0;
        // The cut is the first position where the running count reaches half the box's total. It
        // is capped at end - 1, so both halves keep at least one colour. With counts 5, 1, 1 the
        // cut falls after the first colour. With 1, 1, 8 it falls before the last, isolating the
        // heavy colour.
        int cut = b.begin + 1;
        for (int k = b.begin; k < b.end - 1; ++k) {
            run += colours[k].count;
            cut = k + 1;
            if (run * 2 >= total)
                break;
        }
        boxes[pick] = {b.begin, cut};
        boxes.push_back({cut, b.end});
    }
    QList<QRgb> palette;
    for (const Box &b : boxes) {
        // n is never zero, because every box is non-empty and every count is at least 1.
        double r = 0, g = 0, bl = 0, n = 0;
        for (int k = b.begin; k < b.end; ++k) {
            const double w = double(colours[k].count);
            r += qRed(colours[k].colour) * w;
            g += qGreen(colours[k].colour) * w;
            bl += qBlue(colours[k].colour) * w;
            n += w;
        }
        // Adding 0.5 before truncating rounds the non-negative means to the nearest integer.
        palette.append(qRgb(int(r / n + 0.5), int(g / n + 0.5), int(bl / n + 0.5)));
    }
    return palette;
}

// Uses squared distance weighted 2, 4, 3 for red, green and blue, and ties keep the lower index.
// The largest possible value, 9 * 255 * 255, fits in an int. For example, (10,20,30) against
// (0,20,30) gives 2 * 100 = 200.
int nearest(const QList<QRgb> &palette, QRgb c)
{
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < palette.size(); ++i) {
        const int dr = qRed(c) - qRed(palette[i]);
        const int dg = qGreen(c) - qGreen(palette[i]);
        const int db = qBlue(c) - qBlue(palette[i]);
        const int d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Variable-width LZW codes packed least significant bit first, as GIF wants.
class LzwWriter {
public:
    // Keeps a reference, so the byte array must outlive the writer.
    explicit LzwWriter(QByteArray &out) : m_out(out) {}
    // New code bits go above the pending ones, and whole bytes leave as soon as eight bits are
    // ready. For example, the 9-bit code 256 with nothing pending emits 0x00 and leaves 1 bit
    // pending. Fewer than 8 bits stay pending between calls, so at most 19 bits of the accumulator
    // are used.
    void put(int code, int bits)
    {
        m_accumulator |= quint32(code) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_out.append(char(m_accumulator & 0xFF));
            m_accumulator >>= 8;
            m_count -= 8;
        }
    }
    // Pads the last partial byte with zero bits, then resets the writer for reuse.
    void flush()
    {
        if (m_count > 0)
            m_out.append(char(m_accumulator & 0xFF));
        m_accumulator = 0;
        m_count = 0;
    }

private:
    QByteArray &m_out;
    quint32 m_accumulator = 0;
    int m_count = 0;
};

// Works with minimum code size 8: clear is 256, end is 257, free codes start at 258, and width
// runs from 9 to 12 bits. Each table key packs a prefix code with the following byte.
QByteArray lzw(const QList<quint8> &pixels)
{
    constexpr int minCodeSize = 8;
    constexpr int clearCode = 1 << minCodeSize;
    constexpr int endCode = clearCode + 1;
    constexpr int maxCodes = 4096;

    QByteArray data;
    LzwWriter writer(data);
    std::unordered_map<quint32, int> table;
    table.reserve(maxCodes);
    int bits = minCodeSize + 1;
    int next = clearCode + 2;

    // A leading clear code makes the decoder start from a fresh table.
    writer.put(clearCode, bits);
    // An empty image still yields a valid stream: a clear code followed by the end code.
    if (pixels.isEmpty()) {
        writer.put(endCode, bits);
        writer.flush();
        return data;
    }
    int prefix = pixels[0];
    for (qsizetype i = 1; i < pixels.size(); ++i) {
        const int k = pixels[i];
        const quint32 key = (quint32(prefix) << 8) | quint32(k);
        const auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        // No longer match exists, so the code of the string matched so far is emitted and a new
        // string starts at this byte.
        writer.put(prefix, bits);
        prefix = k;
        if (next < maxCodes) {
            // Widen once the next free code needs another bit, as decoders expect.
            table.emplace(key, next);
            // Assigning code 512 switches from 9 to 10 bits. The cap keeps width at 12 when 4095
            // is assigned.
            if (next == (1 << bits) && bits < 12)
                ++bits;
            ++next;
        } else {
            writer.put(clearCode, bits);
            table.clear();
            bits = minCodeSize + 1;
            next = clearCode + 2;
        }
    }
    // The last pending string still has to be sent before the end code.
    writer.put(prefix, bits);
    writer.put(endCode, bits);
    writer.flush();
    return data;
}

// Little-endian, as GIF stores words. Values above 65535 keep only their low 16 bits.
void putWord(QByteArray &out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

} // namespace

// Converting to non-premultiplied ARGB32 lets each scanline be read as QRgb. Pixels with alpha 128
// or more are opaque with alpha forced to 255, so equal RGB at different alphas merge into one
// colour.
IndexedImage quantise(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    IndexedImage result;
    result.width = image.width();
    result.height = image.height();

    QHash<QRgb, qint64> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) >= 128)
                ++counts[line[x] | 0xFF000000u];
    }
    std::vector<ColourCount> colours;
    colours.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        colours.push_back({it.key(), it.value()});
    // Hash order is not stable between runs; the palette must be.
    std::sort(colours.begin(), colours.end(), [](const auto &a, const auto &b) { return a.colour < b.colour; });

    // Capping at 255 leaves index 255, the default transparent index, free of any colour.
    constexpr int maxColours = 255;
    QHash<QRgb, int> lookup;
    // With few enough colours the palette is exact, in sorted colour order.
    if (int(colours.size()) <= maxColours) {
        for (const auto &c : colours) {
            lookup.insert(c.colour, int(result.palette.size()));
            result.palette.append(c.colour);
        }
    } else {
        // Each distinct colour is matched to the palette once, not once per pixel.
        result.palette = medianCut(colours, maxColours);
        for (const auto &c : colours)
            lookup.insert(c.colour, nearest(result.palette, c.colour));
    }

    result.indices.reserve(qsizetype(result.width) * result.height);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            result.indices.append(qAlpha(line[x]) >= 128 ? quint8(lookup.value(line[x] | 0xFF000000u))
                                                         : quint8(result.transparentIndex));
    }
    return result;
}

QByteArray encodeGif(const IndexedImage &image)
{
    // Writes, in order: header, screen descriptor, 256-entry global table, graphic control
    // extension, image descriptor, LZW data blocks and trailer.
    QByteArray out("GIF89a");
    putWord(out, image.width);
    putWord(out, image.height);
    out.append(char(0xF7)); // global colour table of 256 entries, 8-bit colour resolution
    // The background colour is the transparent index; the zero after it is the pixel aspect ratio
    // byte.
    out.append(char(image.transparentIndex));
    out.append(char(0));
    for (int i = 0; i < 256; ++i) {
        // Unused entries, including the transparent index 255, are filled with white.
        const QRgb c = i < image.palette.size() ? image.palette[i] : qRgb(255, 255, 255);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    // Graphic control extension: no delay, transparent colour present.
    out.append("\x21\xF9\x04\x01\x00\x00", 6);
    // The transparent index, then the extension's block terminator.
    out.append(char(image.transparentIndex));
    out.append(char(0));
    // Image descriptor: the whole screen, no local table, not interlaced.
    out.append(char(0x2C));
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, image.width);
    putWord(out, image.height);
    out.append(char(0));
    // LZW minimum code size, matching the 8 that lzw() encodes with.
    out.append(char(8));
    const QByteArray data = lzw(image.indices);
    // Data goes out in sub-blocks of at most 255 bytes, each led by its length. For example, 600
    // bytes become 255, 255 and 90.
    for (qsizetype pos = 0; pos < data.size(); pos += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - pos);
        out.append(char(n));
        out.append(data.constData() + pos, n);
    }
    // A zero-length block ends the image data; 0x3B is the trailer.
    out.append(char(0));
    out.append(char(0x3B));
    return out;
}

QByteArray encodeGif(const QImage &image)
{
    return encodeGif(quantise(image));
}

} // namespace qor::art
