// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/ui/groupdialogs.h"

#include "groups/ui/checkpwd.h"
#include "groups/ui/groupinfowindow.h"
#include "groups/ui/groupmemberwindow.h"
#include "peers/core/roster.h"
#include "session/qorclient.h"

#include <QPointer>

namespace qor {

namespace {

// Window must take (session, card, level, parent). The card is copied out of the roster entry
// before any modal loop, and g is not used after that.
template <typename Window> void afterPassword(TQorClient &session, const QString &groupId, QWidget *parent)
{
    const TGroupEntry *g = session.roster().group(groupId);
    if (!g || g->dropped)
        return;
    const TGroupCard card = g->card;
    const int level = TfrmCheckPwd::Execute(card, parent);
    if (level == glCancelled)
        return;
    // Made for one use; freed when closed, or gone already with its parent.
    QPointer<Window> dlg = new Window(session, card, level, parent);
    dlg->exec();
    // The delete is a no-op when the dialog has already gone with its parent.
    delete dlg.data();
}

} // namespace

void ShowGroupDetails(TQorClient &session, const QString &groupId, QWidget *parent)
{
    afterPassword<TfrmGroupInfo>(session, groupId, parent);
}

void ShowGroupMembers(TQorClient &session, const QString &groupId, QWidget *parent)
{
    afterPassword<TfrmGroupMember>(session, groupId, parent);
}

} // namespace qor
