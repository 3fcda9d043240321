// SPDX-License-Identifier: GPL-3.0-or-later
#include "qorresources.h"

#include <QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE declares a global function and so must be used outside any namespace.
static void initArtResources()
{
    Q_INIT_RESOURCE(qor_art);
}

namespace qor {

void initResources()
{
    static std::once_flag once;
    std::call_once(once, initArtResources);
}

} // namespace qor
