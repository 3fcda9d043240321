// SPDX-License-Identifier: GPL-3.0-or-later
// Contents as Qt rich text: the conversation views are QTextBrowsers, so the
// page's fragments are written in the subset Qt renders (margins instead of
// div padding, Qt resources instead of res:// addresses, anchors instead of
// mouse handlers).
#include "common/plainname.h"
#include "conversations/core/content.h"
#include "conversations/core/emoticons.h"

#include <QUrl>
#include <array>

namespace qor {

namespace {

const QString kNbsp = QStringLiteral("&nbsp;");

// "&" first, so text that already looks like an entity shows literally.
QString escapeText(const QString &s)
{
    QString out;
    out.reserve(s.size() + s.size() / 8);
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString escapeAttribute(const QString &s)
{
    QString out = escapeText(s);
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

bool containsCi(const QString &s, QLatin1StringView what)
{
    return s.contains(what, Qt::CaseInsensitive);
}

const std::array<QString, kBuiltinEmoticonCount> &emoticonCodes()
{
    static const std::array<QString, kBuiltinEmoticonCount> codes = [] {
        std::array<QString, kBuiltinEmoticonCount> c;
        for (const Emoticon &e : builtinEmoticons())
            c[size_t(e.number - 1)] = QString::fromUtf8(e.code);
        return c;
    }();
    return codes;
}

QString emoticonImage(int k, const char *align)
{
    return QStringLiteral("<img src=\"qrc") + emoticonResource(k) + QStringLiteral("\" align=\"") +
           QLatin1String(align) + QStringLiteral("\" hspace=\"1\" >");
}

// Typed codes of one word, in table order and exact case. A replaced
// occurrence leaves the text, so no later code can match inside it (or across
// it).
QString wordWithEmoticons(const QString &word)
{
    if (!word.contains(QLatin1Char('/')))
        return escapeText(word);
    struct Piece {
        QString text;
        int emoticon = 0;
    };
    QList<Piece> pieces{{word, 0}};
    const auto &codes = emoticonCodes();
    for (int k = 1; k <= kBuiltinEmoticonCount; ++k) {
        const QString &code = codes[size_t(k - 1)];
        QList<Piece> next;
        for (const Piece &p : pieces) {
            if (p.emoticon || !p.text.contains(code)) {
                next << p;
                continue;
            }
            qsizetype from = 0;
            for (qsizetype at = p.text.indexOf(code); at >= 0; at = p.text.indexOf(code, from)) {
                if (at > from)
                    next << Piece{p.text.mid(from, at - from), 0};
                next << Piece{QString(), k};
                from = at + code.size();
            }
            if (from < p.text.size())
                next << Piece{p.text.mid(from), 0};
        }
        pieces = std::move(next);
    }
    QString out;
    for (const Piece &p : pieces)
        out += p.emoticon ? emoticonImage(p.emoticon, "middle") : escapeText(p.text);
    return out;
}

QString linkHtml(const QString &href, const QString &text)
{
    return QStringLiteral("<a href=\"") + escapeAttribute(href) + QStringLiteral("\"><font color=\"#0000ff\">") +
           escapeText(text) + QStringLiteral("</font></a>");
}

QString encodedName(const QString &name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString pictureHtml(QChar code, const QString &name, const QString &src)
{
    return QStringLiteral("<a href=\"") + escapeAttribute(pictureClickHref(code, name)) +
           QStringLiteral("\"><img src=\"") + escapeAttribute(src) +
           QStringLiteral("\" align=\"bottom\" hspace=\"1\" ></a>");
}

QString localFileSource(const QString &file)
{
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
}

// Windows colour value (red in the low byte) as RRGGBB.
QString htmlColour(qint32 colour)
{
    const quint32 v = quint32(colour) & 0xFFFFFFu;
    return QStringLiteral("%1%2%3")
        .arg(v & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((v >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((v >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// A font name from a peer goes into a style attribute: nothing that could end
// the declaration or the attribute.
QString cssFontName(const QString &name)
{
    QString out;
    for (const QChar c : name)
        if (c.category() != QChar::Other_Control && !QStringLiteral("\"';<>&{}\\").contains(c))
            out += c;
    return out.isEmpty() ? QStringLiteral("宋体") : out;
}

QString headerHtml(const QString &colour, const QString &text)
{
    return QStringLiteral("<div style=\"margin-bottom:2px;color:#") + colour +
           QStringLiteral(";font-family:宋体;font-size:9pt\">") + text + QStringLiteral("</div>");
}

} // namespace

QString TextToHtml(const QString &segment)
{
    // Words end at spaces and line breaks. A lone LF (from a client that does
    // not write CR LF) breaks the line as CR LF does; the LF of CR LF goes.
    struct Word {
        QString text;
        QString separator; // what follows the word
    };
    QList<Word> words;
    QString current;
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const QChar c = segment[i];
        const bool crlfTail = c == QLatin1Char('\n') && i > 0 && segment[i - 1] == QLatin1Char('\r');
        if (crlfTail)
            continue;
        if (c == QLatin1Char(' ')) {
            words << Word{current, kNbsp};
            current.clear();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            words << Word{current, kNbsp + QStringLiteral("<br>")};
            current.clear();
        } else {
            current += c;
        }
    }
    words << Word{current, QString()};

    // A link runs from "http://" to the end of its word; "www." links are
    // looked for only after the last "http://" link.
    qsizetype lastHttpWord = -1;
    for (qsizetype i = 0; i < words.size(); ++i)
        if (containsCi(words[i].text, QLatin1StringView("http://")))
            lastHttpWord = i;

    QString out;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &w = words[i].text;
        const qsizetype http = w.indexOf(QLatin1StringView("http://"), 0, Qt::CaseInsensitive);
        const qsizetype www = i > lastHttpWord ? w.indexOf(QLatin1StringView("www."), 0, Qt::CaseInsensitive) : -1;
        if (http >= 0) {
            // The link's address is its text (not text + "/ ", which named another page).
            out += escapeText(w.left(http)) + linkHtml(w.mid(http), w.mid(http));
        } else if (www >= 0) {
            out += escapeText(w.left(www)) + linkHtml(QStringLiteral("http://") + w.mid(www), w.mid(www));
        } else if (containsCi(w, QLatin1StringView("http:/")) || containsCi(w, QLatin1StringView("www."))) {
            out += escapeText(w);
        } else {
            out += wordWithEmoticons(w);
        }
        out += words[i].separator;
    }
    return out;
}

QString pictureNameOfToken(const QString &token)
{
    const qsizetype cut = qMax(token.lastIndexOf(QLatin1Char('\\')), token.lastIndexOf(QLatin1Char('/')));
    const QString name = token.mid(cut + 1);
    return IsPlainFileName(name) ? name : QString();
}

QString pictureClickHref(QChar code, const QString &name)
{
    return QStringLiteral("about:blank##") + code + encodedName(name) + QStringLiteral("**");
}

QString waitingPictureSource(const QString &name)
{
    return QStringLiteral("qorwait:") + encodedName(name);
}

TRenderedMessage MessageHtml(const THtmlContext &ctx, const QString &senderName, const QString &timeText,
                             const TFontBlock &font, bool fromPeer, bool notice, bool picturesLocal,
                             const QString &content)
{
    TRenderedMessage out;
    if (notice) {
        // Notices name peers; they are plain text of this client's making, so
        // escaping them loses nothing.
        out.html = headerHtml(QStringLiteral("545454"), escapeText(timeText)) +
                   QStringLiteral("<div style=\"margin-bottom:2px;color:#545454;font-family:宋体;font-size:9pt\">") +
                   escapeText(content) + QStringLiteral("</div>");
        return out;
    }
    out.html = headerHtml(fromPeer ? QStringLiteral("0000FF") : QStringLiteral("008000"),
                          escapeText(senderName) + QLatin1Char(' ') + escapeText(timeText));

    QString body;
    for (const TContentSegment &s : ParseContent(content)) {
        if (s.kind == TContentSegment::Kind::Text) {
            body += TextToHtml(s.text);
            continue;
        }
        if (const int k = emoticonOfToken(s.text); k > 0) {
            body += emoticonImage(k, "bottom");
            continue;
        }
        // A token never names a path here: only its plain name is used, and
        // a token with none shows nothing.
        const QString name = pictureNameOfToken(s.text);
        if (name.isEmpty())
            continue;
        if (!picturesLocal) {
            if (!out.pictures.contains(s.text))
                out.pictures << s.text;
            body += pictureHtml(QLatin1Char('2'), name, waitingPictureSource(name));
        } else if (fromPeer) {
            body += pictureHtml(QLatin1Char('2'), name, localFileSource(ctx.receiveFaceFolder + name));
        } else {
            body += pictureHtml(s.tokenKind == 2 ? QLatin1Char('3') : QLatin1Char('1'), name,
                                localFileSource(ctx.sendFaceFolder + name));
        }
    }

    QString style =
        QStringLiteral("WORD-BREAK: break-all; WORD-WRAP: break-word;margin-left:9px;margin-bottom:2px;color:#") +
        htmlColour(font.colour) + QStringLiteral(";font-size:") + QString::number(qBound(1, font.size, 96)) +
        QStringLiteral("pt");
    if (font.bold)
        style += QStringLiteral(";font-weight:bold");
    if (font.italic)
        style += QStringLiteral(";font-style:italic");
    style += QStringLiteral(";font-family:") + cssFontName(font.name) + QStringLiteral(";text-decoration:");
    if (font.underline)
        style += QStringLiteral(" underline ");
    if (font.strikeOut)
        style += QStringLiteral(" line-through ");
    if (!font.underline && !font.strikeOut)
        style += QStringLiteral("none"); // an empty value is no valid declaration
    out.html += QStringLiteral("<div style=\"") + style + QStringLiteral("\">") + body + QStringLiteral("</div>");
    return out;
}

TClickTarget ClickTargetOf(const QString &target, const QString &dataFolder)
{
    if (containsCi(target, QLatin1StringView("http://")))
        return {TClickTarget::Kind::OpenExternally, target};

    // QUrl's fully encoded form writes the second '#' as "%23".
    qsizetype codeAt = -1;
    for (const QLatin1StringView mark : {QLatin1StringView("about:blank##"), QLatin1StringView("about:blank#%23")})
        if (target.startsWith(mark))
            codeAt = mark.size();
    if (codeAt >= 0) {
        const qsizetype end = target.indexOf(QStringLiteral("**"), codeAt);
        if (end < 0)
            return {};
        const QString code = QUrl::fromPercentEncoding(target.mid(codeAt, end - codeAt).toUtf8());
        if (code.isEmpty())
            return {};
        const QString name = code.mid(1);
        if (!IsPlainFileName(name))
            return {};
        QString folder = dataFolder;
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        switch (code[0].unicode()) {
        case '1':
            return {TClickTarget::Kind::SelectPicture, folder + QStringLiteral("SendFace/") + name};
        case '2':
            return {TClickTarget::Kind::SelectPicture, folder + QStringLiteral("ReceiveFace/") + name};
        case '3':
            return {TClickTarget::Kind::SelectPicture, folder + QStringLiteral("face/DefinedFace/") + name};
        default:
            return {};
        }
    }

    QString rest = target;
    rest.remove(QStringLiteral("about:blank"));
    if (rest.startsWith(QLatin1StringView("File://_"), Qt::CaseInsensitive))
        return {TClickTarget::Kind::OpenExternally, DecodeStored(rest.mid(8))};
    return {};
}

} // namespace qor
