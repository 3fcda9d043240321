// SPDX-License-Identifier: GPL-3.0-or-later
#include "advert/core/adsettings.h"

#include <QSettings>

namespace qor {

QUrl ConfiguredWebPage(const QString &iniFile, const char *key)
{
    const QSettings ini(iniFile, QSettings::IniFormat);
    const QUrl url =
        QUrl::fromUserInput(ini.value(QStringLiteral("Config/") + QLatin1String(key)).toString().trimmed());
    // Any other scheme, such as file or ftp, or an empty value, gives an empty QUrl.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) ? url
                                                                                                              : QUrl();
}

TAdSettings ReadAdSettings(const QString &iniFile)
{
    const QSettings ini(iniFile, QSettings::IniFormat);
    TAdSettings s;
    // The server is kept as text; serverAddress() checks its form before any use.
    s.server = ini.value(QStringLiteral("Config/AdServer")).toString().trimmed();
    s.page = ConfiguredWebPage(iniFile, "AdPage");
    s.webSite = ConfiguredWebPage(iniFile, "WebSite");
    return s;
}

} // namespace qor
