// SPDX-License-Identifier: GPL-3.0-or-later
#include "qorhost.h"

#include "app/startup.h"
#include "session/qorclient.h"
#include "shell/ui/mainwindow.h"
#include "testsupport.h"

namespace qor::test {

// Runs on the calling thread inside the host's namespace, with XDG_CONFIG_HOME under a fresh
// TempDataRoot. An ASSERT failure returns only from the lambda, skipping body, while within still
// switches back.
bool runQorOn(const NetNamespaces &hosts, int host, const std::function<void(TfrmAO &window)> &body)
{
    return hosts.within(host, [&] {
        TempDataRoot root;
        qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toLocal8Bit());
        TQorClient session;
        ASSERT_EQ(session.open(), TQorClient::Failure::None);
        TfrmAO window(session);
        ASSERT_TRUE(StartQor(session, window));
        window.show();
        body(window);
        window.FormDestroy();
    });
}

} // namespace qor::test
