// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"

#include <QDialog>

namespace qor {

// A colleague's details from a copy of the user card, read-only. One window
// per friend name, kept hidden after closing. Lives on the GUI thread.
class TfrmFriendInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFriendInfo(const TUserCard &card, QWidget *parent = nullptr);

    // The window titled "好友 " + name + " 的详细信息", shown and brought to the
    // front with its old contents, or a new one for card.
    static TfrmFriendInfo *showFor(const TUserCard &card);
    static QString captionFor(const QString &name);

private:
    TUserCard m_card;
};

} // namespace qor
