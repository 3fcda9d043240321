// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the project's pictures and a Qt resource collection listing them.
//
//   qor_artgen <output folder> [--sheet <png>]
//
// The sheet shows every head and emoticon (emoticons as read back from their
// GIF files) for a quick look.

#include "art.h"
#include "gifwriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdio>

using namespace qor::art;

namespace {

// Relative paths of every file written or found unchanged, in order. Only those added before main
// builds the resource collection appear in it.
QStringList g_files;

// Makes any missing folders, then rewrites the file only when its bytes differ. The path is
// recorded on success either way. On failure it prints to stderr, returns false and records
// nothing.
bool writeBytes(const QString &root, const QString &relative, const QByteArray &bytes)
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Leave unchanged files alone so their time stamps do not trigger rebuilds.
    if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes) {
        g_files << relative;
        return true;
    }
    // Closing is needed before reopening for writing, including when the read-only open failed.
    f.close();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "qor_artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    g_files << relative;
    return true;
}

// Encodes to memory so writeBytes can compare the bytes with the file already on disk.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writePng(const QString &root, const QString &relative, const QImage &image)
{
    return writeBytes(root, relative, png(image));
}

// Reads the pictures back from root, so it only shows what was written. Cells are 52 px with a 4
// px margin. The 40 px large heads sit at offset 6, the 20 px small heads at 16, and emoticons are
// scaled to 48 px at offset 2. With 73 heads and 105 emoticons in 15 columns: 5 head rows, 7 face
// rows, and a 788 x 944 image.
QImage sheet(const QString &root)
{
    const int cell = 52;
    const int columns = 15;
    const int headRows = (kHeadCount + columns - 1) / columns;
    const int faceRows = (kEmoticonCount + columns - 1) / columns;
    QImage out(columns * cell + 8, (headRows * 2 + faceRows + 1) * cell + 8, QImage::Format_ARGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    int row = 0;
    for (int n = 0; n < kHeadCount; ++n)
        p.drawImage(4 + (n % columns) * cell + 6, 4 + (row + n / columns) * cell + 6,
                    QImage(root + QStringLiteral("/heads/large/%1.png").arg(n)));
    row += headRows;
    for (int n = 0; n < kHeadCount; ++n)
        p.drawImage(4 + (n % columns) * cell + 16, 4 + (row + n / columns) * cell + 16,
                    QImage(root + QStringLiteral("/heads/small/%1.png").arg(n)));
    row += headRows;
    for (int k = 0; k < kEmoticonCount; ++k) {
        const QImage face(root + QStringLiteral("/faces/%1.gif").arg(k));
        p.drawImage(QRect(4 + (k % columns) * cell + 2, 4 + (row + k / columns) * cell + 2, 48, 48), face);
    }
    row += faceRows;
    // The last row lays icons out left to right at their own sizes, 8 px apart.
    int x = 4;
    for (const QString &icon : {QStringLiteral("icons/qor.png"),           QStringLiteral("icons/tray.png"),
                                QStringLiteral("icons/group_large.png"),   QStringLiteral("icons/group.png"),
                                QStringLiteral("icons/status/2.png"),      QStringLiteral("icons/status/3.png"),
                                QStringLiteral("icons/status/4.png"),      QStringLiteral("icons/status/5.png"),
                                QStringLiteral("icons/dialog/0.png"),      QStringLiteral("icons/dialog/1.png"),
                                QStringLiteral("icons/dialog/2.png"),      QStringLiteral("icons/dialog/3.png"),
                                QStringLiteral("icons/folder_closed.png"), QStringLiteral("icons/folder_open.png"),
                                QStringLiteral("icons/wait.png"),          QStringLiteral("icons/ADDefPic.png"),
                                QStringLiteral("icons/directory/0.png"),   QStringLiteral("icons/directory/1.png"),
                                QStringLiteral("icons/directory/2.png"),   QStringLiteral("icons/directory/3.png")}) {
        const QImage image(root + QLatin1Char('/') + icon);
        p.drawImage(x, 4 + row * cell, image);
        x += image.width() + 8;
    }
    return out;
}

} // namespace

// Returns 2 on a usage error, 1 if any file failed and 0 otherwise. The ok &= chain keeps going
// after a failure, so every file is still attempted.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: qor_artgen <output folder> [--sheet <png>]\n");
        return 2;
    }
    const QString root = QDir(args[1]).absolutePath();
    bool ok = true;

    for (int n = 0; n < kHeadCount; ++n) {
        ok &= writePng(root, QStringLiteral("heads/large/%1.png").arg(n), drawHead(n, 40));
        ok &= writePng(root, QStringLiteral("heads/small/%1.png").arg(n), drawHead(n, 20));
    }
    for (int k = 0; k < kEmoticonCount; ++k)
        ok &= writeBytes(root, QStringLiteral("faces/%1.gif").arg(k), encodeGif(toBinaryAlpha(drawEmoticon(k))));
    ok &= writePng(root, QStringLiteral("icons/group.png"), drawGroupIcon(20));
    ok &= writePng(root, QStringLiteral("icons/group_large.png"), drawGroupIcon(40));
    for (int s = 2; s <= 5; ++s)
        ok &= writePng(root, QStringLiteral("icons/status/%1.png").arg(s), drawStatusOverlay(s, 16));
    ok &= writePng(root, QStringLiteral("icons/qor.png"), drawProgramIcon(64));
    ok &= writePng(root, QStringLiteral("icons/tray.png"), drawTrayIcon(32));
    // A fully transparent 32 x 32 tray picture.
    QImage blank(32, 32, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    ok &= writePng(root, QStringLiteral("icons/tray_blank.png"), blank);
    for (int kind = 0; kind < 4; ++kind)
        ok &= writePng(root, QStringLiteral("icons/dialog/%1.png").arg(kind), drawDialogIcon(kind, 41));
    ok &= writePng(root, QStringLiteral("icons/folder_closed.png"), drawFolderArrow(false, 20));
    ok &= writePng(root, QStringLiteral("icons/folder_open.png"), drawFolderArrow(true, 20));
    ok &= writePng(root, QStringLiteral("icons/wait.png"), drawWaitIcon(24));
    ok &= writePng(root, QStringLiteral("icons/ADDefPic.png"), drawAdvertBanner());
    for (int level = 0; level < 4; ++level)
        ok &= writePng(root, QStringLiteral("icons/directory/%1.png").arg(level), drawDirectoryIcon(level, 16));

    // Paths in the collection are relative to its own folder, which is root.
    QByteArray qrc("<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n");
    for (const QString &f : g_files)
        qrc += "  <file>" + f.toUtf8() + "</file>\n";
    qrc += "</qresource>\n</RCC>\n";
    // Always rewritten: it is the build's record that the pictures are current.
    QFile qrcFile(root + QStringLiteral("/qor_art.qrc"));
    ok &= qrcFile.open(QIODevice::WriteOnly | QIODevice::Truncate) && qrcFile.write(qrc) == qrc.size();
    qrcFile.close();
    // The program icon for the desktop's icon theme (installed, not compiled in), drawn at each size.
    for (int size : {16, 32, 48, 64, 128, 256})
        ok &= writePng(root, QStringLiteral("icons/hicolor/%1x%1/qor.png").arg(size), drawProgramIcon(size));

    // indexOf gives -1 when the option is absent. Index 0 is the program itself, and a file name
    // must follow the option. The sheet is drawn only if everything before succeeded.
    const int sheetAt = int(args.indexOf(QStringLiteral("--sheet")));
    if (ok && sheetAt > 0 && sheetAt + 1 < args.size())
        ok &= sheet(root).save(args[sheetAt + 1]);
    return ok ? 0 : 1;
}
