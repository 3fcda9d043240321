// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "advert/core/advertservice.h"
#include "shell/ui/mainwindow.h"
#include "update/core/updateservice.h"

namespace qor {

bool StartQor(TQorClient &session, TfrmAO &window)
{
    window.SessionStarted(session.start());
    if (window.terminateRequested())
        return false;
    TUpdateService &update = session.update();
    update.configure(TUpdateService::clientConfig());
    // The advertisements follow the first answer, unless it started the updater.
    TAdvertService &adverts = session.adverts();
    adverts.configure(TAdvertService::clientConfig());
    adverts.startAfterUpdateCheck(update);
    // The answer arrives later: the window paints without waiting for the server.
    update.startChecking();
    // The version that runs now has been installed; packages kept for a year are enough.
    update.SetUpdateInstalled();
    update.PurgeOldPackages();
    return true;
}

} // namespace qor
