// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QDateTime;

namespace qor {

// A chat content: text in which every embedded object is written as NUL,
// token, NUL. A token is a built-in emoticon number or the sender's path of a
// picture the receiver fetches. Contents are QStrings here; they travel and
// are counted in the local code page (GBK).

constexpr QChar kObjectMark = QChar(0);
constexpr int kMaxContentBytes = 1000; // after trimming, in GBK bytes

struct TContentSegment {
    enum class Kind { Text, Object };
    Kind kind = Kind::Text;
    QString text;      // the text, or the token without its NULs
    int tokenKind = 1; // objects: 2 when the token is an integer below 0 or above 99999, else 1
    bool operator==(const TContentSegment &) const = default;
};

QList<TContentSegment> ParseContent(const QString &content);

// The built-in emoticon a token names (1..9999 as the renderer reads it), or 0
// when the token is a picture (or empty).
int emoticonOfToken(const QString &token);

// The stored form: every GBK byte as "$" + two upper-case hex digits.
QString EncodeStored(const QString &content);
// Groups of three characters read as "$" + two hex digits (either case); a
// short tail is dropped; any other group gives the input back unchanged.
QString DecodeStored(const QString &stored);

// The relay form: NUL written as "#0" (and back).
QString toRelayForm(const QString &content);
QString fromRelayForm(const QString &relay);

// Text with "[表情]" for each emoticon token and "[图片]" for each other non-empty
// token (delivery-failure notices and pop-ups).
QString SummariseContent(const QString &content);
// A pop-up's summary: longer than 8 GBK bytes -> its first 8 characters + "...".
QString PopupSummary(const QString &summary);
// "消息：" + text segments, emoticons as "[表情k]" and other tokens as "[图片t]" (notices shown in a chat).
QString NoticeText(const QString &content);

// Where the renderer finds pictures. Qt rich text stands in for the
// conversation page: the "res://" addresses become Qt resources and local
// files become file URLs.
struct THtmlContext {
    QString sendFaceFolder;    // ends in '/'
    QString receiveFaceFolder; // ends in '/'
};

// One text segment as HTML: escaped, line breaks, typed emoticon codes
// (outside words holding "http:/" or "www."), links.
QString TextToHtml(const QString &segment);

struct TRenderedMessage {
    QString html;         // header and body
    QStringList pictures; // tokens still to fetch (only when pictures are not local)
};

// The header and body of one message as HTML (AppendMessage without the
// view). Names and texts are escaped, notice bodies too: notices carry peer
// names and no markup of ours, so they show as plain text.
TRenderedMessage MessageHtml(const THtmlContext &ctx, const QString &senderName, const QString &timeText,
                             const TFontBlock &font, bool fromPeer, bool notice, bool picturesLocal,
                             const QString &content);

// The file name of a picture token (the part after its last '\' or '/'),
// reduced to a plain name: empty when nothing safe is left.
QString pictureNameOfToken(const QString &token);

// Qt rich text has no element ids or mouse handlers, so each picture is an
// anchor around its image. The anchor's href is the click code target
// "about:blank##" + code + "**", the code being "1", "2" or "3" followed by
// the percent-encoded name (so any name survives the trip through QUrl).
QString pictureClickHref(QChar code, const QString &name);
// The image source of a picture not yet local: "qorwait:" + the
// percent-encoded name. The view shows ":/icons/wait.png" for such a source
// (its loadResource) until the picture arrives, then either adds the arrived
// image under this URL (QTextDocument::addResource) or re-renders the row,
// whose html TConversationModel::markPictureArrived has updated.
QString waitingPictureSource(const QString &name);

// What a click code or link names.
struct TClickTarget {
    enum class Kind { None, OpenExternally, SelectPicture } kind = Kind::None;
    QString value; // an address, or the local file of the picture
};
// A navigation target from a conversation view (a link, "about:blank##code**"
// or "about:blankFile://_<stored>"), as the view's navigation hook sees it
// (QUrl::toString() of the clicked anchor, any encoding). dataFolder ends in '/'.
TClickTarget ClickTargetOf(const QString &target, const QString &dataFolder);

// A content made ready to send: objects resolved to files, pictures copied
// into SendFace, and the relay form alongside.
struct TPreparedContent {
    QString outgoing;      // objects as NUL + number or SendFace path + NUL
    QString relay;         // text and built-in emoticons only, "#0" for NUL
    QStringList sentFiles; // SendFace files the receiver will fetch (publish them to that peer)
};
// fileOfCode: the picker's table (custom faces 10000..99999, pictures from
// 100000); an object that resolves to no existing file is dropped.
TPreparedContent PrepareForSending(const QString &content, const std::function<QString(int)> &fileOfCode,
                                   const QString &ownMacKey, const QString &sendFaceFolder, const QDateTime &now);

} // namespace qor
