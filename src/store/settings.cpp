// SPDX-License-Identifier: GPL-3.0-or-later
// The settings record of the data module: loading and saving whole groups of
// keys of Tb_SysInfo.
#include "store/dmoperate.h"
#include "store/rowset.h"

#include "common/gbk.h"

#include <QHash>
#include <variant>

namespace qor {

// The single settings record of the whole program; the loaders and savers below take a record as a
// parameter and do not read this one.
TQorSysInfo SysInfo;

namespace {

const QString kFont = QStringLiteral("S_Font");
const QString kSystem = QStringLiteral("S_System");
// Each type used in systemKeys() must appear in this list: the save reads and deletes only the
// rows of these groups, so a key of an unlisted group would be inserted next to its old row.
const QStringList kSystemGroups{QStringLiteral("S_System"), QStringLiteral("S_SimServer"),
                                QStringLiteral("S_PhoneServer"), QStringLiteral("S_PhoneServerDB"),
                                QStringLiteral("S_VOIPServer")};

using Field = std::variant<qint32 TQorSysInfo::*, bool TQorSysInfo::*, quint16 TQorSysInfo::*, QString TQorSysInfo::*>;

// One stored key: its group (SetType), its name (SetName) and the record member it maps to. The
// variant's alternative decides how the text is parsed on load and written on save.
struct SystemKey {
    const char *type;
    const char *name;
    Field field;
};

// Every key of the record outside the font, in the order they are saved.
const std::vector<SystemKey> &systemKeys()
{
    // Built once, on the first call. The order here is also the order in which saveSettingGroups
    // appends keys that have no stored row yet.
    static const std::vector<SystemKey> keys{
        {"S_System", "S_SendType", &TQorSysInfo::S_SendType},
        {"S_System", "S_AutoRun", &TQorSysInfo::S_AutoRun},
        {"S_System", "S_PopMsg", &TQorSysInfo::S_PopMsg},
        {"S_System", "S_IsOnTop", &TQorSysInfo::S_IsOnTop},
        {"S_System", "S_MsgHotKey", &TQorSysInfo::S_MsgHotKey},
        {"S_System", "S_LoginOutMsg", &TQorSysInfo::S_LoginOutMsg},
        {"S_System", "S_IsShake", &TQorSysInfo::S_IsShake},
        {"S_System", "S_IsCloseMin", &TQorSysInfo::S_IsCloseMin},
        {"S_System", "S_IsMinRun", &TQorSysInfo::S_IsMinRun},
        {"S_System", "S_ScreenShot", &TQorSysInfo::S_ScreenShot},
        {"S_System", "S_PopKeepTime", &TQorSysInfo::S_PopKeepTime},
        {"S_PhoneServer", "P_Ip", &TQorSysInfo::P_Ip},
        {"S_PhoneServer", "P_Port", &TQorSysInfo::P_Port},
        {"S_PhoneServer", "P_Agent", &TQorSysInfo::P_Agent},
        {"S_PhoneServer", "P_UName", &TQorSysInfo::P_UName},
        {"S_PhoneServer", "P_UPwd", &TQorSysInfo::P_UPwd},
        {"S_PhoneServerDB", "Pd_Ip", &TQorSysInfo::Pd_Ip},
        {"S_PhoneServerDB", "Pd_DBName", &TQorSysInfo::Pd_DBName},
        {"S_PhoneServerDB", "Pd_UName", &TQorSysInfo::Pd_UName},
        {"S_PhoneServerDB", "Pd_UPwd", &TQorSysInfo::Pd_UPwd},
        {"S_VOIPServer", "V_CtiIp", &TQorSysInfo::V_CtiIp},
        {"S_VOIPServer", "V_ServerIp", &TQorSysInfo::V_ServerIp},
        {"S_VOIPServer", "V_ServerPort", &TQorSysInfo::V_ServerPort},
        {"S_VOIPServer", "V_Agent", &TQorSysInfo::V_Agent},
        {"S_VOIPServer", "V_UName", &TQorSysInfo::V_UName},
        {"S_VOIPServer", "V_UPwd", &TQorSysInfo::V_UPwd},
        {"S_VOIPServer", "V_Wav", &TQorSysInfo::V_Wav},
        {"S_SimServer", "Ss_Ip", &TQorSysInfo::Ss_Ip},
        {"S_SimServer", "Ss_Port", &TQorSysInfo::Ss_Port},
    };
    return keys;
}

// Takes trimmed decimal text, so " 12 " gives 12. Empty or non-numeric text gives fallback, which
// means a missing row keeps the field's default. The callers' casts cut values that are out of
// range: 70000 read into a quint16 field becomes 4464.
qint64 parseInt(const QString &text, qint64 fallback)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : fallback;
}

// A number is true when it is not 0; "True"/"False" in any case; else false.
bool parseBool(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // The "-1" written by boolText reads back as true. Empty text from a missing row is neither a
    // number nor "true", so it gives false.
    const qint64 n = t.toLongLong(&ok);
    if (ok)
        return n != 0;
    return t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

// True is stored as "-1" and false as "0". parseBool reads both back, because it treats any
// nonzero number as true.
QString boolText(bool b)
{
    return b ? QStringLiteral("-1") : QStringLiteral("0");
}

using Rows = QHash<QString, QString>; // "type\nname" -> value

// The newline keeps ("A","BC") and ("AB","C") apart, as long as neither part contains a newline.
QString rowKey(const QString &type, const QString &name)
{
    return type + QLatin1Char('\n') + name;
}

} // namespace

// Reads the whole table once into a hash, then fills every field from it. Returns false only when
// the query fails, and then it returns before info is touched.
bool TDMOperate::LoadSettings(TQorSysInfo &info)
{
    TRowSet rows;
    if (!m_conn.query(QStringLiteral("select * from Tb_SysInfo"), {}, rows))
        return false;
    Rows stored;
    const int ct = rows.columnIndex(QStringLiteral("SetType"));
    const int cn = rows.columnIndex(QStringLiteral("SetName"));
    const int cv = rows.columnIndex(QStringLiteral("SetValue"));
    // When a (type, name) pair occurs twice, QHash::insert keeps the value of the later row.
    for (const auto &r : rows.rows)
        stored.insert(rowKey(r.at(ct).toString(), r.at(cn).toString()), r.at(cv).toString());
    auto value = [&](const QString &type, const char *name) { return stored.value(rowKey(type, QLatin1String(name))); };

    // A default-constructed record supplies the fallbacks, so a missing or unparsable number keeps
    // the member's initializer; for example, S_SendType stays 1.
    const TQorSysInfo defaults;
    TFontBlock &f = info.font;
    f.size = qint32(parseInt(value(kFont, "F_Size"), defaults.font.size));
    f.height = qint32(parseInt(value(kFont, "F_Height"), defaults.font.height));
    f.colour = qint32(parseInt(value(kFont, "F_Color"), defaults.font.colour));
    f.charset = quint8(parseInt(value(kFont, "F_Charset"), defaults.font.charset));
    f.pitch = quint8(parseInt(value(kFont, "F_Pitch"), defaults.font.pitch));
    f.setStyle(int(parseInt(value(kFont, "F_Style"), 0)));
    const QString name = value(kFont, "F_Name");
    // An empty or missing name keeps the default face; any other name is passed through
    // cutToGbkBytes with a limit of 32.
    f.name = name.isEmpty() ? defaults.font.name : cutToGbkBytes(name, 32);

    for (const SystemKey &k : systemKeys()) {
        const QString text = value(QLatin1String(k.type), k.name);
        // Dispatches on the member pointer's type. Bools go through parseBool. Strings are taken
        // as stored, so a missing row gives an empty string. Every other integer goes through
        // parseInt with the default as fallback and is cast to the field's type.
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(info.*member)>;
                if constexpr (std::is_same_v<T, bool>)
                    info.*member = parseBool(text);
                else if constexpr (std::is_same_v<T, QString>)
                    info.*member = text;
                else
                    info.*member = T(parseInt(text, defaults.*member));
            },
            k.field);
    }
    return true;
}

// Rewrites whole groups in one transaction: read them, merge in the new values, delete them,
// insert the merged copy. values.at(i) belongs to keys.at(i). Any failed step returns before
// commit, and Transaction's destructor then rolls back, so the table keeps its old rows.
bool TDMOperate::saveSettingGroups(const QStringList &groups, const QList<std::pair<QString, QString>> &keys,
                                   const QStringList &values)
{
    Transaction tx(m_conn);
    if (!tx.isActive())
        return false;
    // One placeholder per group: three groups give "?,?,?". With an empty list, the single "?"
    // still gets no bind, so bindAll reports a count mismatch and the save fails.
    QString marks = QStringLiteral("?");
    for (int i = 1; i < groups.size(); ++i)
        marks += QStringLiteral(",?");
    QVariantList groupBinds;
    for (const auto &g : groups)
        groupBinds << g;
    TRowSet rows;
    if (!m_conn.query(QStringLiteral("select * from Tb_SysInfo where SetType in (%1)").arg(marks), groupBinds, rows))
        return false;

    // The copy: stored rows in their order (unknown ones carried through),
    // known keys changed in place or added at the end.
    QList<std::array<QString, 3>> copy;
    QHash<QString, int> index;
    const int ct = rows.columnIndex(QStringLiteral("SetType"));
    const int cn = rows.columnIndex(QStringLiteral("SetName"));
    const int cv = rows.columnIndex(QStringLiteral("SetValue"));
    for (const auto &r : rows.rows) {
        index.insert(rowKey(r.at(ct).toString(), r.at(cn).toString()), int(copy.size()));
        copy.append({r.at(ct).toString(), r.at(cn).toString(), r.at(cv).toString()});
    }
    for (int i = 0; i < keys.size(); ++i) {
        const QString k = rowKey(keys.at(i).first, keys.at(i).second);
        // A stored key has its value replaced in place, which keeps the row order. A new key is
        // appended and indexed, so a key repeated in keys updates that appended row instead of
        // adding a second one.
        if (index.contains(k)) {
            copy[index.value(k)][2] = values.at(i);
        } else {
            index.insert(k, int(copy.size()));
            copy.append({keys.at(i).first, keys.at(i).second, values.at(i)});
        }
    }
    // Rows of groups outside the list are not touched. Stored rows with unknown names come back
    // through the copy.
    if (!m_conn.exec(QStringLiteral("delete from Tb_SysInfo where SetType in (%1)").arg(marks), groupBinds))
        return false;
    for (const auto &row : copy)
        if (!m_conn.exec(QStringLiteral("insert into Tb_SysInfo (SetType,SetName,SetValue) values(?,?,?)"),
                         {row[0], row[1], row[2]}))
            return false;
    // When this fails, Transaction::commit has already rolled the changes back.
    return tx.commit();
}

bool TDMOperate::SaveFontSettings(const TFontBlock &font)
{
    // The seven font keys, paired by position with values below. The name is saved untrimmed;
    // LoadSettings cuts it when it reads it back.
    const QList<std::pair<QString, QString>> keys{
        {kFont, QStringLiteral("F_Size")},    {kFont, QStringLiteral("F_Height")}, {kFont, QStringLiteral("F_Color")},
        {kFont, QStringLiteral("F_Charset")}, {kFont, QStringLiteral("F_Pitch")},  {kFont, QStringLiteral("F_Style")},
        {kFont, QStringLiteral("F_Name")}};
    const QStringList values{QString::number(font.size),
                             QString::number(font.height),
                             QString::number(font.colour),
                             QString::number(font.charset),
                             QString::number(font.pitch),
                             QString::number(font.style()),
                             font.name};
    return saveSettingGroups({kFont}, keys, values);
}

bool TDMOperate::SaveSystemSettings(const TQorSysInfo &info)
{
    QList<std::pair<QString, QString>> keys;
    QStringList values;
    // Builds the two parallel lists in systemKeys() order: bools as "-1" or "0", numbers in
    // decimal, strings as they are.
    for (const SystemKey &k : systemKeys()) {
        keys.append({QLatin1String(k.type), QLatin1String(k.name)});
        values << std::visit(
            [&](auto member) -> QString {
                using T = std::remove_cvref_t<decltype(info.*member)>;
                if constexpr (std::is_same_v<T, bool>)
                    return boolText(info.*member);
                else if constexpr (std::is_same_v<T, QString>)
                    return info.*member;
                else
                    return QString::number(info.*member);
            },
            k.field);
    }
    return saveSettingGroups(kSystemGroups, keys, values);
}

} // namespace qor
