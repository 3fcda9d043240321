// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

// The project's own pictures, drawn with QPainter on QImage (no display and no
// fonts needed, so the result is the same on every machine).
namespace qor::art {

constexpr int kHeadCount = 73;      // built-in heads 0..72
constexpr int kEmoticonCount = 105; // built-in emoticons, file index 0..104
constexpr int kEmoticonSize = 24;

QImage drawHead(int number, int size);
QImage drawEmoticon(int index, int size = kEmoticonSize);
QImage drawGroupIcon(int size);
QImage drawStatusOverlay(int status, int size); // status 2..5
QImage drawProgramIcon(int size);
QImage drawTrayIcon(int size);
QImage drawDialogIcon(int kind, int size); // 0 question, 1 information, 2 error, 3 warning
QImage drawFolderArrow(bool expanded, int size);
// The phone book's tree levels: 0 big group, 1 small group, 2 contact, 3 telephone number.
QImage drawDirectoryIcon(int level, int size);
// A picture still on its way: a ring of dots fading round, as a spinner's still frame.
QImage drawWaitIcon(int size);
// The built-in advertisement of the chat windows' panel, 181 x 34: the program
// icon on a sky-blue band with speech bubbles.
QImage drawAdvertBanner();

// Flattens soft edges onto white and makes the rest fully transparent, as a
// GIF (one transparent index) needs.
QImage toBinaryAlpha(const QImage &image);

} // namespace qor::art
