// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

namespace qor {

// A web page named in section "Config" of Qor.INI under key: only an http or
// https address is taken (the file may not have been checked by anyone);
// anything else, or nothing, is an empty address.
QUrl ConfiguredWebPage(const QString &iniFile, const char *key);

// The office's advertising: "AdServer" (a host with an optional ":port";
// empty, the default, fetches nothing), "AdPage" (the online advertising
// page of the chat window) and "WebSite" (where the built-in advertisement
// leads), all in section "Config".
struct TAdSettings {
    QString server;
    QUrl page;
    QUrl webSite;
};

TAdSettings ReadAdSettings(const QString &iniFile);

} // namespace qor
