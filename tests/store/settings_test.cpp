// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_fixture.h"

using namespace qor;

namespace {
QString stored(TDMOperate &dm, const QString &type, const QString &name)
{
    QVariant v;
    EXPECT_TRUE(dm.connection().scalar(QStringLiteral("select SetValue from Tb_SysInfo where SetType=? and SetName=?"),
                                       {type, name}, v));
    return v.isNull() ? QStringLiteral("<none>") : v.toString();
}
// Writes a value in its stored text form, bypassing the settings loader's rules.
void put(TDMOperate &dm, const QString &type, const QString &name, const QString &value)
{
    ASSERT_TRUE(
        dm.connection().exec(QStringLiteral("insert or replace into Tb_SysInfo values(?,?,?)"), {type, name, value}));
}
} // namespace

TEST_F(StoreTest, EmptySettingsLoadAsDefaults)
{
    // With the table empty, every value must come from the defaults.
    ASSERT_TRUE(dm.connection().exec(QStringLiteral("delete from Tb_SysInfo")));
    TQorSysInfo info;
    // Non-default values are set first, so the comparison shows that LoadSettings overwrote each
    // of them.
    info.S_SendType = 0;
    info.font.name = QStringLiteral("x");
    info.S_IsShake = true;
    ASSERT_TRUE(dm.LoadSettings(info));
    EXPECT_EQ(info, TQorSysInfo());
    EXPECT_EQ(info.font.name, QStringLiteral("宋体"));
    EXPECT_EQ(info.font.size, 9);
    EXPECT_EQ(info.font.height, -12);
    EXPECT_EQ(info.font.charset, 134);
    EXPECT_EQ(info.S_SendType, 1);
}

TEST_F(StoreTest, StoredFormsAreReadByTheirRules)
{
    const QString sys = QStringLiteral("S_System"), font = QStringLiteral("S_Font");
    put(dm, sys, QStringLiteral("S_AutoRun"), QStringLiteral("True"));
    // "True" and "2" both read as true, so a non-zero number counts as true.
    put(dm, sys, QStringLiteral("S_PopMsg"), QStringLiteral("2"));
    put(dm, sys, QStringLiteral("S_IsOnTop"), QStringLiteral("yes"));  // unreadable: false
    put(dm, sys, QStringLiteral("S_SendType"), QStringLiteral("abc")); // unreadable: default 1
    put(dm, sys, QStringLiteral("S_PopKeepTime"), QStringLiteral("2"));
    // Style 5 must yield bold and underline but neither italic nor strike-out.
    put(dm, font, QStringLiteral("F_Style"), QStringLiteral("5"));
    // An empty face name falls back to the default face. " 14 " is read with its spaces ignored.
    put(dm, font, QStringLiteral("F_Name"), QString());
    put(dm, font, QStringLiteral("F_Size"), QStringLiteral(" 14 "));
    // An unreadable port reads as 0.
    put(dm, QStringLiteral("S_PhoneServer"), QStringLiteral("P_Port"), QStringLiteral("x"));
    TQorSysInfo info;
    ASSERT_TRUE(dm.LoadSettings(info));
    EXPECT_TRUE(info.S_AutoRun);
    EXPECT_TRUE(info.S_PopMsg);
    EXPECT_FALSE(info.S_IsOnTop);
    EXPECT_EQ(info.S_SendType, 1);
    EXPECT_EQ(info.S_PopKeepTime, 2); // raised to the minimum by the windows, not here
    EXPECT_TRUE(info.font.bold && info.font.underline && !info.font.italic && !info.font.strikeOut);
    EXPECT_EQ(info.font.name, QStringLiteral("宋体"));
    EXPECT_EQ(info.font.size, 14);
    EXPECT_EQ(info.P_Port, 0);

    // A face name longer than 32 bytes is cut on a character boundary.
    put(dm, font, QStringLiteral("F_Name"), QString(17, QChar(0x5B8B)));
    ASSERT_TRUE(dm.LoadSettings(info));
    EXPECT_EQ(info.font.name, QString(16, QChar(0x5B8B)));

    ASSERT_TRUE(dm.SaveSystemSettings(info));
    // Booleans are written as -1 and 0. The unreadable send type was replaced by its default, so 1
    // is stored.
    EXPECT_EQ(stored(dm, sys, QStringLiteral("S_AutoRun")), QStringLiteral("-1"));
    EXPECT_EQ(stored(dm, sys, QStringLiteral("S_IsOnTop")), QStringLiteral("0"));
    EXPECT_EQ(stored(dm, sys, QStringLiteral("S_SendType")), QStringLiteral("1"));
}

TEST_F(StoreTest, SavesRoundTripAndCarryUnknownRows)
{
    ASSERT_TRUE(dm.SaveWindowLayout(QStringLiteral("3,1,2")));
    // A row under a type the loader does not read. Saves must leave it in place.
    put(dm, QStringLiteral("S_VOIPServer"), QStringLiteral("V_Future"), QStringLiteral("keep me"));
    TQorSysInfo info;
    ASSERT_TRUE(dm.LoadSettings(info));
    info.S_MsgHotKey = 0x605A;
    info.S_ScreenShot = 0xC041; // Alt+Ctrl+A: above 32767 as a signed value
    info.S_IsCloseMin = true;
    info.V_Wav = QStringLiteral("/usr/share/sounds/ring.wav");
    info.Ss_Port = 6000;
    ASSERT_TRUE(dm.SaveSystemSettings(info));
    info.font.name = QStringLiteral("黑体");
    info.font.setStyle(10);
    info.font.colour = 0x123456;
    ASSERT_TRUE(dm.SaveFontSettings(info.font));

    TQorSysInfo back;
    ASSERT_TRUE(dm.LoadSettings(back));
    EXPECT_EQ(back, info);
    QString layout;
    ASSERT_TRUE(dm.GetWindowLayout(layout));
    EXPECT_EQ(layout, QStringLiteral("3,1,2"));
    EXPECT_EQ(stored(dm, QStringLiteral("S_VOIPServer"), QStringLiteral("V_Future")), QStringLiteral("keep me"));
    // 0xC041 is 49217, stored as an unsigned decimal rather than a negative 16-bit value.
    EXPECT_EQ(stored(dm, QStringLiteral("S_System"), QStringLiteral("S_ScreenShot")), QStringLiteral("49217"));

    ASSERT_TRUE(dm.SaveSendType(0));
    ASSERT_TRUE(dm.LoadSettings(back));
    EXPECT_EQ(back.S_SendType, 0);
}

// The file comes straight from CreateDatabaseFile without the fixture's upgrade step.
TEST(SettingsBeforeWidening, ALongValueFailsTheWholeSave)
{
    test::TempDataRoot root;
    const QString path = root.file(QStringLiteral("t.qor"));
    ASSERT_TRUE(CreateDatabaseFile(path, QStringLiteral("pw")));
    TDMOperate dm;
    ASSERT_TRUE(dm.OpenDatabase(path, QStringLiteral("pw")));
    TQorSysInfo info;
    ASSERT_TRUE(dm.LoadSettings(info));
    info.P_Ip = QStringLiteral("10.0.0.1");
    ASSERT_TRUE(dm.SaveSystemSettings(info));
    info.P_Ip = QStringLiteral("10.0.0.2");
    // Fifty-one characters are too long for this file's column. The whole save then fails, the
    // first save's P_Ip survives, and V_Wav stays empty.
    info.V_Wav = QString(51, QLatin1Char('w'));
    EXPECT_FALSE(dm.SaveSystemSettings(info));
    TQorSysInfo back;
    ASSERT_TRUE(dm.LoadSettings(back));
    EXPECT_EQ(back.P_Ip, QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(back.V_Wav.isEmpty());
}
