// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QVariant>

class QUrl;

namespace qor {

// What a rich text view answers for a resource it will not load. It must not
// be null: for a null answer QTextDocument reads the name as a file itself,
// and the image handler does the same for a picture that is null, so a page
// naming /dev/zero would be read until memory runs out.
QVariant RefusedResource(int type);

// The picture of a data: address, when its bytes are at most maxBytes and it
// decodes to at most maxSide x maxSide; null otherwise.
QImage DataUrlPicture(const QUrl &url, qint64 maxBytes, int maxSide);

} // namespace qor
