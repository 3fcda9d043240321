// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace qor::directory {

// Headings of the directory spreadsheets, in column order.
inline QStringList contactHeadings()
{
    // Column order matters when these serve as required headings: the builder demands that row 1
    // begin with exactly these, in this order.
    return {QStringLiteral("姓名"), QStringLiteral("大组"), QStringLiteral("小组"), QStringLiteral("性别"),
            QStringLiteral("生日"), QStringLiteral("电话"), QStringLiteral("邮箱"), QStringLiteral("备注")};
}

inline QStringList extensionImportHeadings()
{
    return {QStringLiteral("部门"), QStringLiteral("员工"), QStringLiteral("分机")};
}

// The export layout is the three import headings plus a fourth status column.
inline QStringList extensionExportHeadings()
{
    return extensionImportHeadings() << QStringLiteral("状态");
}

} // namespace qor::directory
