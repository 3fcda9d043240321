// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>

namespace qor {

class THeads;

// The two head image lists: built-in heads 0..72 at their numbers, the group
// icon at 73, custom heads from 74 on (files the client registered).
// Pictures are loaded on first use and kept; a custom head is loaded again
// only when its file changed, also after it failed to decode. Lives on the
// GUI thread.
class THeadImages {
public:
    explicit THeadImages(const THeads &heads);

    QPixmap small(int index); // 20 x 20
    QPixmap large(int index); // 40 x 40; custom heads scaled up from their file
    QIcon smallIcon(int index) { return QIcon(small(index)); }
    static QIcon folderIcon(bool expanded);
    // The blank phase of a blinking head: transparent, so the row keeps its layout.
    static QIcon blankIcon();

private:
    struct Entry {
        QPixmap pixmap;
        QPair<qint64, qint64> stamp; // size and time of a custom head's file
    };
    QPixmap cached(QHash<int, Entry> &cache, int index, int size, bool large);

    const THeads &m_heads;
    QHash<int, Entry> m_small;
    QHash<int, Entry> m_large;
};

} // namespace qor
