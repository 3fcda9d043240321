// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"

#include <QString>
#include <QtGlobal>

namespace qor {

// The client's preferences, loaded once at start-up and read by the windows.
// Fields are named after their stored keys.
struct TQorSysInfo {
    TFontBlock font;       // "S_Font" group
    qint32 S_SendType = 1; // 0: Enter sends, 1: Ctrl+Enter sends
    bool S_AutoRun = false;
    bool S_PopMsg = false;
    bool S_IsOnTop = false;
    quint16 S_MsgHotKey = 0; // shortcut code: key in the low byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt
    bool S_LoginOutMsg = false;
    bool S_IsShake = false;
    bool S_IsCloseMin = false;
    bool S_IsMinRun = false;
    quint16 S_ScreenShot = 0;
    quint16 S_PopKeepTime = 0; // seconds

    QString P_Ip;
    qint32 P_Port = 0;
    QString P_Agent, P_UName, P_UPwd;
    QString Pd_Ip, Pd_DBName, Pd_UName, Pd_UPwd;
    QString V_CtiIp, V_ServerIp;
    qint32 V_ServerPort = 0;
    QString V_Agent, V_UName, V_UPwd, V_Wav;
    QString Ss_Ip;
    qint32 Ss_Port = 0;

    bool operator==(const TQorSysInfo &) const = default;
};

// The one settings record of the program, owned for the whole run.
extern TQorSysInfo SysInfo;

// The smallest pop-up keep time the windows use (the stored value stays).
constexpr quint16 kMinPopKeepTime = 3;

} // namespace qor
