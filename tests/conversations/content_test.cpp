// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/content.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

using namespace qor;
using qor::test::readFile;
using qor::test::writeFile;

namespace {

// The mark that brackets an object token inside content.
const QChar N = kObjectMark;

QString obj(const QString &token)
{
    return N + token + N;
}

// Expected HTML for emoticon k. The GIF files start at 0, so emoticon 3 is faces/2.gif. Typed
// codes align middle and object tokens align bottom.
QString img(int k, const char *align)
{
    return QStringLiteral("<img src=\"qrc:/faces/%1.gif\" align=\"%2\" hspace=\"1\" >").arg(k - 1).arg(align);
}

// Expected link HTML: the href and the visible text as given, with the text in blue.
QString link(const QString &href, const QString &text)
{
    return QStringLiteral("<a href=\"%1\"><font color=\"#0000ff\">%2</font></a>").arg(href, text);
}

// Text segments carry kind 1. Object tokens are kind 1 for numbers 0..99999 and for paths, and
// kind 2 for other numbers such as -1 or 100000.
TContentSegment text(const QString &t)
{
    return {TContentSegment::Kind::Text, t, 1};
}

TContentSegment object(const QString &t, int kind = 1)
{
    return {TContentSegment::Kind::Object, t, kind};
}

// Writes the file and gives its path back.
QString madeFile(const QString &path, const QByteArray &bytes)
{
    qor::test::writeFile(path, bytes);
    return path;
}

// A lone mark splits the text without making an object. An empty token between two marks is still
// an object, and empty content yields no segments.
TEST(Content, ParsesTextAndObjectTokens)
{
    const struct {
        QString content;
        QList<TContentSegment> segments;
    } cases[] = {
        {QStringLiteral("abc"), {text(QStringLiteral("abc"))}},
        {QStringLiteral("abc") + obj(QStringLiteral("5")), {text(QStringLiteral("abc")), object(QStringLiteral("5"))}},
        {obj(QStringLiteral("C:\\p\\a.gif")) + QStringLiteral("x"),
         {object(QStringLiteral("C:\\p\\a.gif")), text(QStringLiteral("x"))}},
        {obj(QStringLiteral("-1")) + obj(QStringLiteral("99999")) + obj(QStringLiteral("100000")),
         {object(QStringLiteral("-1"), 2), object(QStringLiteral("99999")), object(QStringLiteral("100000"), 2)}},
        {QStringLiteral("ab") + N + QStringLiteral("cd"), {text(QStringLiteral("ab")), text(QStringLiteral("cd"))}},
        {obj(QString()), {object(QString())}},
        {QString(), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseContent(c.content), c.segments) << qPrintable(toRelayForm(c.content));

    // Only plain decimal digits from 1 to 9999 count as an emoticon. Zero, 10000, a sign, a space,
    // trailing letters or a path all give 0.
    EXPECT_EQ(emoticonOfToken(QStringLiteral("5")), 5);
    EXPECT_EQ(emoticonOfToken(QStringLiteral("9999")), 9999);
    for (const char *notEmoticon : {"0", "10000", "-3", "", " 5", "5a", "C:\\5"})
        EXPECT_EQ(emoticonOfToken(QLatin1String(notEmoticon)), 0) << notEmoticon;
}

TEST(Content, StoredFormEncodesGbkBytesAndDecodesLeniently)
{
    // Every GBK byte becomes $ and two uppercase hex digits, quote, percent and underscore
    // included. The object mark becomes $00.
    EXPECT_EQ(EncodeStored(QStringLiteral("ab")), QStringLiteral("$61$62"));
    EXPECT_EQ(EncodeStored(QStringLiteral("宋体")), QStringLiteral("$CB$CE$CC$E5"));
    EXPECT_EQ(EncodeStored(QStringLiteral("'%_") + obj(QStringLiteral("5"))), QStringLiteral("$27$25$5F$00$35$00"));

    const QString chinese = QStringLiteral("你好，世界 /se\r\n") + obj(QStringLiteral("12")) +
                            obj(QStringLiteral("C:\\图片\\照片.png")) + QStringLiteral("再见");
    EXPECT_EQ(DecodeStored(EncodeStored(chinese)), chinese);

    // Decoding tolerates lowercase hex and drops a trailing incomplete group. Input with a bad
    // group or no leading $ comes back unchanged.
    const struct {
        const char *stored;
        QString decoded;
    } cases[] = {
        {"$41$4", QStringLiteral("A")}, // a short tail is dropped
        {"$4", QString()},
        {"$6a$6B", QStringLiteral("jk")},
        {"abc", QStringLiteral("abc")}, // not the stored form: unchanged
        {"$41$G1", QStringLiteral("$41$G1")},
        {"$41x41", QStringLiteral("$41x41")},
        {"", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeStored(QLatin1String(c.stored)), c.decoded) << c.stored;
}

TEST(Content, RelayFormAndSummaries)
{
    const QString content = QStringLiteral("a") + obj(QStringLiteral("5")) + QStringLiteral("b") +
                            obj(QStringLiteral("C:\\x.gif")) + obj(QString());
    // Relay form writes each mark as #0, so token 5 becomes #05#0 and the empty token #0#0.
    // fromRelayForm restores the content exactly.
    EXPECT_EQ(toRelayForm(content), QStringLiteral("a#05#0b#0C:\\x.gif#0#0#0"));
    EXPECT_EQ(fromRelayForm(toRelayForm(content)), content);

    // The summary turns numeric tokens into [表情] and path tokens into [图片], and the empty token
    // adds nothing. NoticeText keeps each token inside its bracket and puts 消息： in front.
    EXPECT_EQ(SummariseContent(content), QStringLiteral("a[表情]b[图片]"));
    EXPECT_EQ(NoticeText(QStringLiteral("hi") + obj(QStringLiteral("3")) + obj(QStringLiteral("C:\\a.gif"))),
              QStringLiteral("消息：hi[表情3][图片C:\\a.gif]"));

    // Text of exactly 8 bytes is kept as it is. The longer texts here gain ..., and the ASCII case
    // is first cut to 8 characters.
    const struct {
        QString summary, shown;
    } popups[] = {
        {QStringLiteral("宋体字体测试"), QStringLiteral("宋体字体测试...")}, // 12 bytes
        {QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh")},
        {QStringLiteral("abcdefghi"), QStringLiteral("abcdefgh...")},
        {QStringLiteral("宋体字体"), QStringLiteral("宋体字体")}, // exactly 8 bytes
        {QStringLiteral("[表情][图片]"), QStringLiteral("[表情][图片]...")},
    };
    for (const auto &p : popups)
        EXPECT_EQ(PopupSummary(p.summary), p.shown) << qPrintable(p.summary);
}

// The text is escaped first, so existing entities are escaped again. Spaces become &nbsp;, and
// CRLF or LF become &nbsp;<br>. Typed codes match case-sensitively and a doubled slash keeps the
// first one as text. A link runs to the next space or line break, escaping < and " in the href,
// and /se inside it stays text.
TEST(Content, TextToHtmlEscapesBreaksLinksAndTypedCodes)
{
    const struct {
        QString segment, html;
    } cases[] = {
        {QStringLiteral("<"), QStringLiteral("&lt;")},
        {QStringLiteral("a\r\nb c"), QStringLiteral("a&nbsp;<br>b&nbsp;c")},
        {QStringLiteral("a\nb"), QStringLiteral("a&nbsp;<br>b")},
        {QStringLiteral("<img src=x>"), QStringLiteral("&lt;img&nbsp;src=x&gt;")},
        {QStringLiteral("&lt;&nbsp;"), QStringLiteral("&amp;lt;&amp;nbsp;")},
        {QStringLiteral("/se"), img(3, "middle")},
        {QStringLiteral("x/sey /xiaolian"),
         QStringLiteral("x") + img(3, "middle") + QStringLiteral("y&nbsp;") + img(1, "middle")},
        {QStringLiteral("//se/se"), QStringLiteral("/") + img(3, "middle") + img(3, "middle")},
        {QStringLiteral("/SE /OK /ok"), QStringLiteral("/SE&nbsp;") + img(90, "middle") + QStringLiteral("&nbsp;/ok")},
        {QStringLiteral("see http://a.com/se b"),
         QStringLiteral("see&nbsp;") + link(QStringLiteral("http://a.com/se"), QStringLiteral("http://a.com/se")) +
             QStringLiteral("&nbsp;b")},
        {QStringLiteral("HTTP://A.com<"), link(QStringLiteral("HTTP://A.com&lt;"), QStringLiteral("HTTP://A.com&lt;"))},
        {QStringLiteral("http://a\"b"), link(QStringLiteral("http://a&quot;b"), QStringLiteral("http://a\"b"))},
        {QStringLiteral("x/sewww.a.com/se"),
         QStringLiteral("x/se") + link(QStringLiteral("http://www.a.com/se"), QStringLiteral("www.a.com/se"))},
        {QStringLiteral("http:/x/se"), QStringLiteral("http:/x/se")},
        {QStringLiteral("www.a.com http://b.com WWW.c"),
         QStringLiteral("www.a.com&nbsp;") + link(QStringLiteral("http://b.com"), QStringLiteral("http://b.com")) +
             QStringLiteral("&nbsp;") + link(QStringLiteral("http://WWW.c"), QStringLiteral("WWW.c"))},
        {QStringLiteral("http://a.com\r\n/se"), link(QStringLiteral("http://a.com"), QStringLiteral("http://a.com")) +
                                                    QStringLiteral("&nbsp;<br>") + img(3, "middle")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextToHtml(c.segment), c.html) << qPrintable(c.segment);
}

TEST(Content, MessageHtmlHeadersBodiesAndFonts)
{
    // The send and receive picture folders used to resolve local picture paths.
    const THtmlContext ctx{QStringLiteral("/d/SendFace/"), QStringLiteral("/d/ReceiveFace/")};
    TFontBlock font;
    // The colour keeps red in its low byte, so 0x0000FF is written as #FF0000 and 0x123456 as
    // #563412.
    font.colour = 0x0000FF; // red
    font.size = 12;
    font.name = QStringLiteral("Arial");
    const QString time = QStringLiteral("2024-01-02 03:04:05");

    // A peer's header is blue, in 9pt 宋体, with the name before the time. The body uses the message
    // font, and the emoticon token is drawn aligned bottom.
    const TRenderedMessage peer = MessageHtml(ctx, QStringLiteral("Bob"), time, font, true, false, true,
                                              QStringLiteral("abc") + obj(QStringLiteral("5")));
    EXPECT_EQ(peer.html,
              QStringLiteral("<div style=\"margin-bottom:2px;color:#0000FF;font-family:宋体;font-size:9pt\">Bob "
                             "2024-01-02 03:04:05</div><div style=\"WORD-BREAK: break-all; WORD-WRAP: "
                             "break-word;margin-left:9px;margin-bottom:2px;color:#FF0000;font-size:12pt;font-family:"
                             "Arial;text-decoration:none\">abc") +
                  img(5, "bottom") + QStringLiteral("</div>"));
    EXPECT_TRUE(peer.pictures.isEmpty());

    font.colour = 0x123456;
    // With all four style bits set, the body gains bold, italic, underline and line-through, while
    // one's own header turns green.
    font.setStyle(1 | 2 | 4 | 8);
    const QString own =
        MessageHtml(ctx, QStringLiteral("Me"), time, font, false, false, true, QStringLiteral("x")).html;
    EXPECT_TRUE(own.startsWith(QStringLiteral("<div style=\"margin-bottom:2px;color:#008000;"))) << qPrintable(own);
    EXPECT_TRUE(own.contains(QStringLiteral(";color:#563412;font-size:12pt;font-weight:bold;font-style:italic;"
                                            "font-family:Arial;text-decoration: underline  line-through \">x</div>")))
        << qPrintable(own);

    // A notice has no name. Both the time and the escaped text are in the grey 9pt notice style,
    // whatever font is passed.
    const QString notice = MessageHtml(ctx, QStringLiteral("Me"), time, TFontBlock(), false, true, false,
                                       QStringLiteral("消息：<b>Eve</b>"))
                               .html;
    EXPECT_EQ(notice, QStringLiteral("<div style=\"margin-bottom:2px;color:#545454;font-family:宋体;font-size:9pt\">"
                                     "2024-01-02 03:04:05</div><div style=\"margin-bottom:2px;color:#545454;"
                                     "font-family:宋体;font-size:9pt\">消息：&lt;b&gt;Eve&lt;/b&gt;</div>"));
}

TEST(Content, HostileNamesTextsAndFontsShowLiterally)
{
    TFontBlock font;
    // The font name, sender name and body all carry markup. None may reach the HTML as tags.
    font.name = QStringLiteral("x\";color:red'><b>");
    const QString name = QStringLiteral("<img src=x>\"&amp;");
    const QString body = QStringLiteral("<img src=x> &lt; <a href=\"javascript:x\">y</a>");
    const QString html = MessageHtml(THtmlContext(), name, QStringLiteral("t"), font, true, false, true, body).html;
    EXPECT_FALSE(html.contains(QStringLiteral("<img src=x>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));

    QTextDocument doc;
    doc.setHtml(html);
    // Qt's parse must give back the exact text: name, space, time, a line break and the body.
    EXPECT_EQ(doc.toPlainText(), name + QStringLiteral(" t\n") + body);
    int images = 0, anchors = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            images += it.fragment().charFormat().isImageFormat();
            anchors += it.fragment().charFormat().isAnchor();
        }
    EXPECT_EQ(images, 0);
    EXPECT_EQ(anchors, 0);
}

TEST(Content, PicturesWaitOrShowLocally)
{
    // A space in the send folder checks that file paths are URL-encoded.
    const THtmlContext ctx{QStringLiteral("/d/Send Face/"), QStringLiteral("/d/ReceiveFace/")};
    const QString content = obj(QStringLiteral("C:\\Pics\\a b.gif")) + obj(QStringLiteral("/home/u/图.png")) +
                            obj(QStringLiteral("C:\\Pics\\a b.gif")) + obj(QStringLiteral("C:\\x\\..")) +
                            obj(QStringLiteral("C:\\x\\")) + obj(QStringLiteral("100000"));
    const QString time = QStringLiteral("t");

    // With pictures not yet local, each peer picture is listed once for fetching in first-seen
    // order. It is drawn as a waiting image inside its click anchor; the bare parent and
    // trailing-backslash tokens have no name and draw nothing.
    const TRenderedMessage waiting =
        MessageHtml(ctx, QStringLiteral("Bob"), time, TFontBlock(), true, false, false, content);
    EXPECT_EQ(waiting.pictures, (QStringList{QStringLiteral("C:\\Pics\\a b.gif"), QStringLiteral("/home/u/图.png"),
                                             QStringLiteral("100000")}));
    // Click code 2 marks a received picture. The name is percent-encoded in both the href and the
    // src.
    const QString waitingAB = QStringLiteral("<a href=\"about:blank##2a%20b.gif**\"><img src=\"qorwait:a%20b.gif\" "
                                             "align=\"bottom\" hspace=\"1\" ></a>");
    EXPECT_EQ(waiting.html.count(waitingAB), 2) << qPrintable(waiting.html);
    EXPECT_TRUE(waiting.html.contains(QStringLiteral("src=\"") + waitingPictureSource(QStringLiteral("图.png"))));
    EXPECT_EQ(waiting.html.count(QStringLiteral("<img")), 4); // ".." and an empty name show nothing

    // Once local, peer pictures point into ReceiveFace. One's own pictures point into SendFace
    // with code 1 and are never listed for fetching.
    const QString peer = MessageHtml(ctx, QStringLiteral("Bob"), time, TFontBlock(), true, false, true, content).html;
    EXPECT_TRUE(peer.contains(QStringLiteral("<a href=\"about:blank##2a%20b.gif**\"><img "
                                             "src=\"file:///d/ReceiveFace/a%20b.gif\"")))
        << qPrintable(peer);
    const TRenderedMessage own =
        MessageHtml(ctx, QStringLiteral("Me"), time, TFontBlock(), false, false, true, content);
    EXPECT_TRUE(own.pictures.isEmpty());
    EXPECT_TRUE(own.html.contains(QStringLiteral("<a href=\"about:blank##1a%20b.gif**\"><img "
                                                 "src=\"file:///d/Send%20Face/a%20b.gif\"")))
        << qPrintable(own.html);
    // A token outside 0..99999 is of kind 2: its click code is "3".
    EXPECT_TRUE(own.html.contains(QStringLiteral("<a href=\"about:blank##3100000**\">")));

    // What Qt makes of it: each picture is an image inside its click anchor.
    QTextDocument doc;
    // Parsing the HTML must keep each picture as an image that carries its anchor's href.
    doc.setHtml(waiting.html);
    QStringList seen;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                seen << it.fragment().charFormat().anchorHref() + QLatin1Char(' ') +
                            it.fragment().charFormat().toImageFormat().name();
    EXPECT_EQ(seen.value(0), QStringLiteral("about:blank##2a%20b.gif** qorwait:a%20b.gif"));
    EXPECT_EQ(seen.size(), 4);
}

TEST(Content, PictureNamesArePlainFileNames)
{
    // The name is the part after the last slash of either kind. Empty, . or .., a tab, more than
    // 255 characters, or more than 255 UTF-8 bytes give an empty name: 85 characters of three
    // UTF-8 bytes each make 255 bytes, while 86 make 258.
    const struct {
        QString token, name;
    } cases[] = {
        {QStringLiteral("C:\\a\\b.gif"), QStringLiteral("b.gif")},
        {QStringLiteral("/x/y.png"), QStringLiteral("y.png")},
        {QStringLiteral("b.gif"), QStringLiteral("b.gif")},
        {QStringLiteral("C:\\a/b\\c.gif"), QStringLiteral("c.gif")},
        {QStringLiteral("C:\\a\\"), QString()},
        {QStringLiteral("C:\\a\\.."), QString()},
        {QStringLiteral("a\\."), QString()},
        {QStringLiteral("x\tb.gif"), QString()},
        {QString(255, QLatin1Char('n')), QString(255, QLatin1Char('n'))},
        {QString(256, QLatin1Char('n')), QString()},
        {QStringLiteral("C:\\") + QString(85, QChar(0x56FE)), QString(85, QChar(0x56FE))}, // 255 UTF-8 bytes
        {QString(86, QChar(0x56FE)), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pictureNameOfToken(c.token), c.name) << qPrintable(c.token.left(20));
}

TEST(Content, ClickTargets)
{
    // The data root the chosen picture folders are joined to.
    const QString data = QStringLiteral("/q/QorData/");
    using K = TClickTarget::Kind;
    const struct {
        QString target;
        K kind;
        QString value;
    } cases[] = {
        {QStringLiteral("http://a.com"), K::OpenExternally, QStringLiteral("http://a.com")},
        {QStringLiteral("xHTTP://a"), K::OpenExternally, QStringLiteral("xHTTP://a")},
        {QStringLiteral("about:blank##1a.gif**"), K::SelectPicture, data + QStringLiteral("SendFace/a.gif")},
        {QStringLiteral("about:blank##2a.gif**x"), K::SelectPicture, data + QStringLiteral("ReceiveFace/a.gif")},
        {QStringLiteral("about:blank##3a.gif**"), K::SelectPicture, data + QStringLiteral("face/DefinedFace/a.gif")},
        {QStringLiteral("about:blank#%232a%20b.gif**"), K::SelectPicture, data + QStringLiteral("ReceiveFace/a b.gif")},
        {QStringLiteral("about:blank##2..**"), K::None, QString()},
        {QStringLiteral("about:blank##2%2E%2E**"), K::None, QString()},
        {QStringLiteral("about:blank##2a%2Fb**"), K::None, QString()},
        {QStringLiteral("about:blank##1../x**"), K::None, QString()},
        {QStringLiteral("about:blank##2**"), K::None, QString()},
        {QStringLiteral("about:blank##4a.gif**"), K::None, QString()},
        {QStringLiteral("about:blank##1a.gif"), K::None, QString()},
        {QStringLiteral("about:blankFile://_$61$62"), K::OpenExternally, QStringLiteral("ab")},
        {QStringLiteral("about:blankfile://_$2F$74$6D$70"), K::OpenExternally, QStringLiteral("/tmp")},
        {QStringLiteral("about:blank"), K::None, QString()},
        {QStringLiteral("qrc:/faces/1.gif"), K::None, QString()},
    };
    for (const auto &c : cases) {
        const TClickTarget t = ClickTargetOf(c.target, data);
        EXPECT_EQ(t.kind, c.kind) << qPrintable(c.target);
        EXPECT_EQ(t.value, c.value) << qPrintable(c.target);
    }

    // Any name survives the anchor's trip through QUrl, in either of its text forms.
    for (const QString &name : {QStringLiteral("a b.gif"), QStringLiteral("图#1**.png"), QStringLiteral("100%.gif")}) {
        const QUrl url(pictureClickHref(QLatin1Char('2'), name));
        for (const QString &seen : {url.toString(), url.toString(QUrl::FullyEncoded)}) {
            const TClickTarget t = ClickTargetOf(seen, data);
            EXPECT_EQ(t.kind, K::SelectPicture) << qPrintable(seen);
            EXPECT_EQ(t.value, data + QStringLiteral("ReceiveFace/") + name) << qPrintable(seen);
        }
    }
}

TEST(Content, PrepareForSendingCopiesPicturesAndDropsMissingOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString send = dir.filePath(QStringLiteral("SendFace/"));
    const QString face = madeFile(dir.filePath(QStringLiteral("face/DefinedFace/smile.gif")), "FACE");
    const QString picture = madeFile(dir.filePath(QStringLiteral("pics/照片.png")), "PICTURE");
    // 10001 is a face and 100000 a picture. The two missing files and the folder cannot be sent
    // and drop out of the content.
    const QHash<int, QString> table{{10001, face},
                                    {10002, dir.filePath(QStringLiteral("missing.gif"))},
                                    {100000, picture},
                                    {100001, dir.filePath(QStringLiteral("gone.png"))},
                                    {100002, dir.path()}}; // a folder is no picture
    const auto fileOf = [&table](int code) { return table.value(code); };
    // The time names the picture copy: AABBCC, then yyMMddhhmmss 240506070809, then milliseconds
    // 010, then code 100000 and the source suffix.
    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9, 10));

    const QString content = QStringLiteral("hi") + obj(QStringLiteral("3")) + obj(QStringLiteral("10001")) +
                            obj(QStringLiteral("100000")) + obj(QStringLiteral("100001")) +
                            obj(QStringLiteral("10002")) + obj(QStringLiteral("100002")) + obj(QStringLiteral("0")) +
                            QStringLiteral(" 完");
    const TPreparedContent p = PrepareForSending(content, fileOf, QStringLiteral("AABBCC"), send, now);

    // A face keeps its own file name in SendFace, while a picture gets the generated name.
    const QString faceCopy = send + QStringLiteral("smile.gif");
    const QString pictureCopy = send + QStringLiteral("AABBCC240506070809010100000.png");
    EXPECT_EQ(p.outgoing, QStringLiteral("hi") + obj(QStringLiteral("3")) + obj(faceCopy) + obj(pictureCopy) +
                              obj(QStringLiteral("0")) + QStringLiteral(" 完"));
    // The relay form keeps only the numeric tokens 3 and 0 inside #0 marks; the file tokens are
    // left out.
    EXPECT_EQ(p.relay, QStringLiteral("hi#03#0#00#0 完"));
    EXPECT_EQ(p.sentFiles, (QStringList{faceCopy, pictureCopy}));
    EXPECT_EQ(readFile(faceCopy), QByteArray("FACE"));
    EXPECT_EQ(readFile(pictureCopy), QByteArray("PICTURE"));
    EXPECT_EQ(QDir(send).entryList(QDir::Files).size(), 2);

    // A face sent before is reused, not copied again.
    writeFile(face, "CHANGED");
    const TPreparedContent again =
        PrepareForSending(obj(QStringLiteral("10001")), fileOf, QStringLiteral("AABBCC"), send, now);
    EXPECT_EQ(again.outgoing, obj(faceCopy));
    EXPECT_EQ(readFile(faceCopy), QByteArray("FACE"));

    // Content without objects passes through unchanged and copies nothing.
    const TPreparedContent plain =
        PrepareForSending(QStringLiteral("plain 文本"), fileOf, QStringLiteral("AABBCC"), send, now);
    EXPECT_EQ(plain.outgoing, QStringLiteral("plain 文本"));
    EXPECT_EQ(plain.relay, QStringLiteral("plain 文本"));
    EXPECT_TRUE(plain.sentFiles.isEmpty());
}

} // namespace
