// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/schema.h"

namespace qor {

namespace {

// These helpers fill ColumnDef in field order: name, type, size, required, emptyOk, defaultValue.
// Numeric and date columns pass emptyOk true because columnSql applies the empty-text test only to
// Text and Memo.
ColumnDef lng(const char *n, bool req)
{
    return {QString::fromLatin1(n), ColType::Long, 0, req, true, {}};
}
ColumnDef dbl(const char *n, bool req)
{
    return {QString::fromLatin1(n), ColType::Double, 0, req, true, {}};
}
ColumnDef dt(const char *n, bool req)
{
    return {QString::fromLatin1(n), ColType::DateTime, 0, req, true, {}};
}
ColumnDef txt(const char *n, int size, bool req, bool empty = true)
{
    return {QString::fromLatin1(n), ColType::Text, size, req, empty, {}};
}
ColumnDef memo(const char *n, bool req, bool empty = true)
{
    return {QString::fromLatin1(n), ColType::Memo, 0, req, empty, {}};
}
// Takes the column by value and returns the changed copy, so it can wrap a helper call inline, as
// the IsSend column of the message logs does.
ColumnDef withDefault(ColumnDef c, const char *value)
{
    c.defaultValue = QString::fromLatin1(value);
    return c;
}

// Runs once, from the static in templateTables; the push order here is the order callers see. Each
// TableDef is given as name, columns, primary key columns, extra indexes.
std::vector<TableDef> makeTables()
{
    std::vector<TableDef> t;
    t.push_back({"Tb_SysInfo",
                 {txt("SetType", 50, true, false), txt("SetName", 50, true, false), txt("SetValue", 50, true)},
                 {"SetType", "SetName"},
                 {}});
    t.push_back(
        {"Tb_UserInfo",
         {txt("UserMac", 20, true), txt("UserIp", 20, true), txt("UserName", 20, true, false),
          txt("UserPcName", 40, true), txt("UserGroup", 20, false), txt("UserHead", 20, true, false),
          txt("UserInHead", 20, false), txt("UserPhoto", 20, false), txt("UserSign", 40, false),
          lng("UserGender", false), dt("UserBirthday", true), txt("UserHomePhone", 20, false),
          txt("UserOfficePhoto", 20, false), txt("UserSim", 20, false), txt("UserFax", 20, false),
          txt("UserMail", 40, false), lng("UserLike", true), lng("UserIsSelf", true), txt("UserRemark", 100, false)},
         {"UserMac"},
         {}});
    t.push_back({"Tb_GroupInfo",
                 {txt("GroupID", 20, false), txt("GroupName", 20, false), dt("CreateDate", true),
                  txt("CreateComputer", 40, true), txt("CreateName", 20, true), txt("EditName", 20, false),
                  txt("EditComputer", 40, true), dt("EditDate", false), txt("GroupOwnPWD", 10, true),
                  txt("GroupAdminPWD", 10, true), txt("GroupNote", 80, false), txt("GroupMemo", 80, false),
                  lng("DelFlag", true)},
                 {"GroupID"},
                 {}});
    // Both message logs share this layout and differ only in the conversation key column and its
    // display-name column; each gets the same three indexes, led by that key column where it
    // appears.
    auto talk = [](const char *table, const char *keyCol, const char *nameCol) {
        return TableDef{table,
                        {lng("ID", false), txt(keyCol, 20, true), txt(nameCol, 20, true), lng("FontColor", true),
                         lng("FontSize", true), txt("FontName", 32, true), lng("FontStyle", true),
                         dt("SendDate", false), txt("SendName", 20, true), txt("SendIP", 20, true),
                         memo("SendMsg", false), lng("IsRead", true), lng("IsPicture", true),
                         withDefault(lng("IsSend", true), "0")},
                        {"ID"},
                        // Conversation pages, unread look-ups and the newest
                        // message per conversation all walk these.
                        {{keyCol, "IsRead", "ID"}, {keyCol, "IsRead", "SendDate"}, {"IsRead", "ID"}}};
    };
    t.push_back(talk("Tb_Talk_User", "MAC", "UserName"));
    t.push_back(talk("Tb_Talk_Group", "GroupID", "GroupName"));
    t.push_back({"Tb_UpdateInfo",
                 {txt("Version", 20, true), txt("UpdateFileName", 255, true), dt("UpdateTime", true),
                  lng("IsUpdate", true), lng("IsDelete", true)},
                 {"Version"},
                 {}});
    t.push_back({"Tb_DesktopInfo", {lng("ID", true), memo("FilePath", true), memo("ShortcutName", true)}, {"ID"}, {}});
    t.push_back({"Tb_AgentInfo",
                 {txt("Agent", 20, true), txt("Employee", 200, true), txt("WorkState", 20, true), lng("Flag", true),
                  txt("Department", 50, true)},
                 {"Agent"},
                 {}});
    t.push_back({"Tb_LinkManInfo",
                 {lng("EmpID", true), txt("EmpName", 20, true), txt("EmpSex", 20, true), txt("EmpBirth", 20, false),
                  txt("GroupName", 20, true), txt("SmallGroup", 20, true), txt("EMail", 40, false),
                  memo("EmpPhone", true), txt("Remark", 200, false), lng("Flag", false)},
                 {"EmpID"},
                 {}});
    t.push_back({"Tb_FileShareInfo",
                 {dbl("ID", false), txt("AppType", 20, true), txt("FileSize", 20, true), memo("FileName", true)},
                 {"ID"},
                 {}});
    // The only other table with an extra index, a single-column one on NumberType.
    t.push_back({"Tb_PhoneTalkInfo",
                 {lng("AutoID", true), txt("EmpNumber", 50, true), txt("Agent", 20, true), txt("CallNumber", 20, true),
                  dt("RingStartTime", true), dt("TallStartTime", false), lng("TallLength", false),
                  lng("CallType", true), lng("NumberType", true), lng("LineNumber", true), memo("RecordPath", false)},
                 {"AutoID"},
                 {{"NumberType"}}});
    t.push_back({"Tb_SimMsgInfo",
                 {lng("ID", true), dt("SendDate", true), txt("RecName", 20, true), txt("RecNumber", 20, true),
                  memo("MsgText", true)},
                 {"ID"},
                 {}});
    return t;
}

// Builds one column clause: the quoted name, the type, then optional NOT NULL, DEFAULT and COLLATE
// NOCASE, and last a CHECK built from the per-type test below.
QString columnSql(const ColumnDef &c, bool inKey)
{
    const QString n = QLatin1Char('"') + c.name + QLatin1Char('"');
    QString type;
    QString check;
    switch (c.type) {
    case ColType::Long:
        type = QStringLiteral("INTEGER");
        // Besides the type test, values must fit a signed 32-bit range, so 2147483648 is rejected
        // while -2147483648 is accepted.
        check = QStringLiteral("typeof(%1)='integer' AND %1 BETWEEN -2147483648 AND 2147483647").arg(n);
        break;
    case ColType::Double:
        type = QStringLiteral("REAL");
        check = QStringLiteral("typeof(%1) IN ('real','integer')").arg(n);
        break;
    case ColType::DateTime:
        // Stored as "yyyy-mm-dd hh:mm:ss", which sorts and compares as time does.
        type = QStringLiteral("TEXT");
        // The GLOB checks the shape one character class per position, so every part must be
        // zero-padded; a month written with one digit fails the pattern.
        check = QStringLiteral("typeof(%1)='text' AND %1 GLOB "
                               "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'")
                    .arg(n);
        break;
    case ColType::Text:
        type = QStringLiteral("TEXT");
        // length() counts characters, so txt("UserName", 20, ...) accepts up to 20 characters.
        check = QStringLiteral("typeof(%1)='text' AND length(%1)<=%2").arg(n).arg(c.size);
        break;
    case ColType::Memo:
        type = QStringLiteral("TEXT");
        check = QStringLiteral("typeof(%1)='text'").arg(n);
        break;
    }
    // emptyOk false adds a test against the zero-length string, as for Tb_SysInfo.SetType or
    // Tb_UserInfo.UserName.
    if ((c.type == ColType::Text || c.type == ColType::Memo) && !c.emptyOk)
        check += QStringLiteral(" AND %1<>''").arg(n);
    QString sql = n + QLatin1Char(' ') + type;
    // Primary key columns get NOT NULL even when not required; for example, Tb_GroupInfo.GroupID
    // is txt(..., false) but is the key.
    if (c.required || inKey)
        sql += QStringLiteral(" NOT NULL");
    // The default is pasted in as raw SQL, so withDefault(..., "0") yields DEFAULT 0 with no
    // quoting.
    if (!c.defaultValue.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + c.defaultValue;
    // Text compares without regard to letter case, as the original engine did.
    if (c.type == ColType::Text || c.type == ColType::Memo)
        sql += QStringLiteral(" COLLATE NOCASE");
    // NULL always passes the CHECK, leaving nullability to NOT NULL alone. For SetValue (Text 50,
    // required), this gives: "SetValue" TEXT NOT NULL COLLATE NOCASE CHECK("SetValue" IS NULL OR
    // (typeof("SetValue")='text' AND length("SetValue")<=50)).
    sql += QStringLiteral(" CHECK(%1 IS NULL OR (%2))").arg(n, check);
    return sql;
}

} // namespace

// Matches names without regard to case, and the first match wins. The pointer refers into this
// TableDef's column vector, so it stays valid only as long as that TableDef does.
const ColumnDef *TableDef::column(const QString &n) const
{
    for (const auto &c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const std::vector<TableDef> &templateTables()
{
    // A function-local static is built on first use; C++ makes that initialisation thread-safe,
    // and the vector lives until program exit, so pointers from templateTable and TableDef::column
    // stay valid.
    static const std::vector<TableDef> tables = makeTables();
    return tables;
}

// Compares table names without regard to case, returning nullptr when none matches.
const TableDef *templateTable(const QString &name)
{
    for (const auto &t : templateTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Columns appear in t.columns order, followed by a table constraint named PrimaryKey. nameOverride
// changes only the CREATE TABLE name; createIndexSql always uses t.name.
QString createTableSql(const TableDef &t, const QString &nameOverride)
{
    QStringList parts;
    for (const auto &c : t.columns)
        parts << columnSql(c, t.primaryKey.contains(c.name));
    QStringList keys;
    for (const auto &k : t.primaryKey)
        keys << QLatin1Char('"') + k + QLatin1Char('"');
    parts << QStringLiteral("CONSTRAINT PrimaryKey PRIMARY KEY(%1)").arg(keys.join(QLatin1Char(',')));
    return QStringLiteral("CREATE TABLE \"%1\" (%2)")
        .arg(nameOverride.isEmpty() ? t.name : nameOverride, parts.join(QStringLiteral(", ")));
}

// Yields one statement per entry of t.indexes, or an empty list when there are none.
QStringList createIndexSql(const TableDef &t)
{
    QStringList out;
    for (const auto &cols : t.indexes) {
        QStringList quoted;
        for (const auto &c : cols)
            quoted << QLatin1Char('"') + c + QLatin1Char('"');
        // The index name joins the table and its columns with underscores. For example,
        // Tb_Talk_User's first index becomes "Tb_Talk_User_MAC_IsRead_ID". IF NOT EXISTS lets
        // these run again on an existing file without error.
        out << QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1_%2\" ON \"%1\"(%3)")
                   .arg(t.name, cols.join(QLatin1Char('_')), quoted.join(QLatin1Char(',')));
    }
    return out;
}

} // namespace qor
