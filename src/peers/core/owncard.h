// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"

#include <QObject>

namespace qor {

class TRoster;
class TPresence;
class THeads;

// The own card: status, signature and profile, stored and announced.
// Lives on the main thread.
class TOwnCard : public QObject {
    Q_OBJECT
public:
    TOwnCard(TRoster &roster, TPresence &presence, THeads &heads, QObject *parent = nullptr);

    // 1 online, 2 away, 3 busy, 4 working, 5 invisible (announced as going offline).
    void SetStatus(int status);
    int status() const;
    void SetSignature(const QString &sign);
    // Profile changes (name, department, phones, pictures…): stored with the
    // remark and announced unless invisible. Identity fields stay.
    void UpdateOwnCard(const TUserCard &card);
    const TUserCard &card() const;
    // The settings dialog's edit of the own card and remark: texts trimmed and
    // cut to their columns, a blank name replaced by the computer's name; then
    // stored and announced as UpdateOwnCard does.
    void SaveOwnProfile(const TUserCard &card, const QString &remark);
    // Makes an image the own custom head: a 40 x 40 copy in the head folder
    // under a new name, stored and announced. False when the image does not load.
    bool SetOwnHead(const QString &imageFile);

signals:
    void statusChanged(int status);
    void ownCardChanged();

private:
    TRoster &m_roster;
    TPresence &m_presence;
    THeads &m_heads;
};

} // namespace qor
