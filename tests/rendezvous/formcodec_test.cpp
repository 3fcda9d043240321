// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/gbk.h"
#include "rendezvous/core/formcodec.h"
#include "rendezvous/core/rendezvoustexts.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::rendezvous;

namespace {

// Each row holds a name for failure messages, a Unicode value and its expected encoded bytes.
struct EncodeCase {
    const char *name;
    QString value;
    QByteArray encoded;
};

// Every row is encoded, then decoded and converted from GBK, so the table also proves the round
// trip. Space becomes '+', which is why a literal '+' must be escaped as %2b. Escapes use
// lower-case hex, and non-ASCII text travels as its GBK bytes.
TEST(FormCodec, EncodesByTheTable)
{
    const EncodeCase cases[] = {
        {"kept", QStringLiteral("Az09!$'()*-._@"), "Az09!$'()*-._@"},
        {"space", QStringLiteral("a b"), "a+b"},
        {"plus", QStringLiteral("1+1"), "1%2b1"},
        {"percent", QStringLiteral("50%"), "50%25"},
        {"amp and equals", QStringLiteral("a&b=c"), "a%26b%3dc"},
        {"gbk bytes lower-case hex", QStringLiteral("张三"), "%d5%c5%c8%fd"},
        {"zero byte", QString(QChar(0)), "%00"},
        {"empty", QString(), ""},
    };
    for (const EncodeCase &c : cases) {
        EXPECT_EQ(FormEncode(c.value), c.encoded) << c.name;
        const auto back = FormDecode(c.encoded);
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(fromGbk(*back), c.value) << c.name;
    }
}

// A decoded value of nullopt means the input is rejected as a whole.
struct DecodeCase {
    const char *name;
    QByteArray text;
    std::optional<QByteArray> decoded;
};

// "%%" decodes to one literal percent sign and does not start an escape, so "%%41" gives "%41".
// Upper-case hex is accepted. A percent sign not followed by two hex digits fails the whole
// decode.
TEST(FormCodec, DecodesByTheTable)
{
    const DecodeCase cases[] = {
        {"plus is a space", "a+b", QByteArray("a b")},
        {"double percent", "100%%", QByteArray("100%")},
        {"double percent before hex", "%%41", QByteArray("%41")},
        {"upper-case hex", "%D5%C5", QByteArray("\xd5\xc5")},
        {"bad hex", "%zz", std::nullopt},
        {"percent at the end", "abc%", std::nullopt},
        {"one digit", "%4", std::nullopt},
        {"one digit then text", "%4g", std::nullopt},
    };
    for (const DecodeCase &c : cases)
        EXPECT_EQ(FormDecode(c.text), c.decoded) << c.name;
}

TEST(FormMessage, SplitsPairsAndIgnoresEmptyOnes)
{
    // Empty pairs from "&&" are skipped. Escapes are decoded only after splitting, so %26 and %3d
    // stay inside "x&y" and "1=2".
    const auto m = TFormMessage::parse("action=login&&Name=%d5%c5&Mac=ABC&&Name=second&x%26y=1%3d2");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->action(), "login");
    EXPECT_EQ(m->text("Name"), QStringLiteral("张")); // the first of a name counts
    EXPECT_EQ(m->text("Mac"), QStringLiteral("ABC"));
    // An encoded "&" or "=" stays inside its name or value.
    EXPECT_EQ(m->bytes("x&y"), "1=2");
    EXPECT_FALSE(m->has("mac")); // names are case-sensitive

    // One bad escape rejects the entire message, while empty input parses to a message with no
    // pairs.
    EXPECT_FALSE(TFormMessage::parse("action=login&Name=%g1")) << "one bad % drops the whole datagram";
    EXPECT_FALSE(TFormMessage::parse("action=msg&msg=50%"));
    EXPECT_TRUE(TFormMessage::parse(""));
}

// Every card field is filled so the login can be checked field by field. UserP2PIP is set only to
// show that LoginText leaves it out.
TUserCard fullCard()
{
    TUserCard c;
    c.UserName = QStringLiteral("张三 Li");
    c.UserMac = QStringLiteral("00163E5A1B2C");
    c.UserIP = QStringLiteral("10.77.1.11");
    c.UserHead = QStringLiteral("3.bmp");
    c.UserInHead = QStringLiteral("0");
    c.UserPhoto = QStringLiteral("p.jpg");
    c.UserPCName = QStringLiteral("pc-1");
    c.UserGroup = QStringLiteral("研发部");
    c.UserSign = QStringLiteral("a&b");
    c.UserHomePhone = QStringLiteral("123");
    c.UserOfficePhoto = QStringLiteral("456");
    c.UserSim = QStringLiteral("789");
    c.UserFax = QStringLiteral("000");
    c.UserMail = QStringLiteral("z@x.cn");
    c.UserGender = 1;
    c.UserLike = 2;
    c.status = 3;
    c.UserP2PIP = QStringLiteral("9.9.9.9"); // never part of the own login
    return c;
}

// Wire names differ from card fields here: UserHead goes out as ImageName, UserPCName as
// ComputerName, UserOfficePhoto as UserOfficePhone and status as Status.
TEST(RendezvousTexts, LoginOfAFullCard)
{
    EXPECT_EQ(LoginText(fullCard()),
              QByteArray("action=login&Name=%d5%c5%c8%fd+Li&Mac=00163E5A1B2C&IP=10.77.1.11&ImageName=3.bmp"
                         "&UserInHead=0&UserPhoto=p.jpg&ComputerName=pc-1&GroupName=%d1%d0%b7%a2%b2%bf"
                         "&UserSign=a%26b&UserHomePhone=123&UserOfficePhone=456&UserSim=789&UserFax=000"
                         "&UserMail=z@x.cn&UserGender=1&UserLike=2&Status=3"));
}

// The heartbeat spells its key "mac" in lower case, while the logout uses "Mac". OwnRecordText
// starts with '&', so HoleText produces "action=hole&&Name=…", and the parser skips the resulting
// empty pair.
TEST(RendezvousTexts, HeartbeatLogoutAndPeerTexts)
{
    EXPECT_EQ(HeartbeatText(QStringLiteral("00163E5A1B2C")), "action=heartbeat&mac=00163E5A1B2C");
    EXPECT_EQ(LogoutText(QStringLiteral("00163E5A1B2C")), "action=logout&Mac=00163E5A1B2C");
    const QByteArray own = OwnRecordText(fullCard());
    EXPECT_TRUE(own.startsWith("&Name="));
    EXPECT_EQ(HoleText(own), "action=hole&" + own);
    EXPECT_EQ(PeerLoginText(own, QStringLiteral("10.78.1.1"), 40986),
              "action=login&" + own + "&UserP2PIP=10.78.1.1&UserP2PPort=40986");
    EXPECT_EQ(HoleReportText(QStringLiteral("AB"), QStringLiteral("10.78.2.1"), 1234),
              "action=hole&&Mac=AB&frommac=AB&UserP2PIP=10.78.2.1&UserP2PPort=1234");
    // Each zero character is sent as "#0", which form-encodes to "%230". ChatFromWire turns it
    // back into a zero character.
    const QString content = QStringLiteral("hi ") + QChar(0) + QStringLiteral("12") + QChar(0);
    const QByteArray msg = MsgText(content, QStringLiteral("张三"), QStringLiteral("AB"), QStringLiteral("10.77.1.11"),
                                   QStringLiteral("Bob"));
    EXPECT_EQ(msg, "action=msg&msg=hi+%230"
                   "12%230&fromname=%d5%c5%c8%fd&frommac=AB&fromip=10.77.1.11&toname=Bob");
    const auto parsed = TFormMessage::parse(msg);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(ChatFromWire(parsed->text("msg")), content);
}

TEST(RendezvousTexts, RecordRoundTripAndBounds)
{
    const TUserCard card = fullCard();
    // CardFromRecord takes the relayed public address and port, and RecordText re-encodes the
    // parsed pairs to the very same bytes.
    const auto relayed = TFormMessage::parse(RelayedLoginText(OwnRecordText(card), QStringLiteral("10.78.1.1"), 40986));
    ASSERT_TRUE(relayed);
    const auto back = CardFromRecord(*relayed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->UserName, card.UserName);
    EXPECT_EQ(back->UserGroup, card.UserGroup);
    EXPECT_EQ(back->UserSign, card.UserSign);
    EXPECT_EQ(back->status, 3);
    EXPECT_EQ(back->UserP2PIP, QStringLiteral("10.78.1.1"));
    EXPECT_EQ(back->UserP2PPort, 40986);
    // The remote-user list keeps the record re-encoded, the same bytes.
    EXPECT_EQ(RecordText(*relayed), OwnRecordText(card) + "&UserP2PIP=10.78.1.1&UserP2PPort=40986");

    // Over-long fields are cut to what a card holds; unusable keys give no card.
    const auto longName = TFormMessage::parse("action=login&Mac=AB&Name=" + QByteArray(500, 'x'));
    ASSERT_TRUE(longName);
    // A 500-character name is cut to the 20 characters a card holds.
    EXPECT_EQ(CardFromRecord(*longName)->UserName.size(), 20);
    // These records give no card: one with no Mac, one with an empty Mac, one whose Mac contains
    // '&' after decoding, and one whose Mac is 22 characters long.
    for (const char *bad : {"action=login&Name=x", "action=login&Mac=", "action=login&Mac=a%26b",
                            "action=login&Mac=0123456789012345678901"}) {
        const auto m = TFormMessage::parse(bad);
        ASSERT_TRUE(m) << bad;
        EXPECT_FALSE(CardFromRecord(*m)) << bad;
    }
}

// The cases show that addresses sharing their first three octets match, a different third octet
// does not, and an empty address on either side never matches.
TEST(RendezvousTexts, SameNetwork)
{
    EXPECT_TRUE(SameNetwork(QStringLiteral("10.78.1.1"), QStringLiteral("10.78.1.200")));
    EXPECT_FALSE(SameNetwork(QStringLiteral("10.78.1.1"), QStringLiteral("10.78.2.1")));
    EXPECT_FALSE(SameNetwork(QString(), QStringLiteral("10.78.2.1")));
    EXPECT_FALSE(SameNetwork(QString(), QString()));
}

} // namespace
