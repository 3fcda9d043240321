// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/pageresources.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextDocument>
#include <QUrl>

namespace qor {

// Answers a one-pixel transparent image for image resources and an empty byte array for every
// other type, so neither answer is ever null.
QVariant RefusedResource(int type)
{
    if (type == QTextDocument::ImageResource) {
        // The blank picture is built once, on first use, and shared by every later call.
        static const QImage blank = [] {
            QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
            i.fill(Qt::transparent);
            return i;
        }();
        return blank;
    }
    return QByteArray("");
}

QImage DataUrlPicture(const QUrl &url, qint64 maxBytes, int maxSide)
{
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return QImage();
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    const qsizetype comma = encoded.indexOf(',');
    // Percent-encoding takes at most three bytes per byte, base64 four per three.
    if (comma < 0 || encoded.size() - comma - 1 > 3 * maxBytes)
        return QImage();
    // Only the text after the first comma is data; the part before it is searched, without regard
    // to case, for a trailing ;base64 flag.
    QByteArray bytes = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
    if (encoded.left(comma).toLower().endsWith(";base64"))
        bytes = QByteArray::fromBase64(bytes);
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return QImage();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the picture's header, so a picture too large on either side is refused
    // before it is decoded; a header the reader cannot read gives an invalid size and is refused
    // too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
        return QImage();
    QImage image;
    return reader.read(&image) ? image : QImage();
}

} // namespace qor
