// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/owncard.h"

#include "peers/core/heads.h"
#include "peers/core/peerrecords.h"
#include "peers/core/presence.h"
#include "peers/core/roster.h"

#include "common/datafolders.h"

#include <QDir>
#include <QImage>
#include <QRandomGenerator>

namespace qor {

TOwnCard::TOwnCard(TRoster &roster, TPresence &presence, THeads &heads, QObject *parent)
    : QObject(parent), m_roster(roster), m_presence(presence), m_heads(heads)
{
}

const TUserCard &TOwnCard::card() const
{
    return m_roster.ownCard();
}

int TOwnCard::status() const
{
    return m_roster.ownStatus();
}

void TOwnCard::SetStatus(int status)
{
    // Values outside 1..5, and calls made before the roster holds an own card, are ignored with no
    // signal.
    if (status < 1 || status > 5 || !m_roster.hasOwnCard())
        return;
    m_roster.setOwnStatus(status);
    // Going invisible is announced as an offline broadcast without the card. Every other status
    // re-announces the full card so peers see the new status.
    if (status == TRoster::kStatusInvisible)
        m_presence.BroadcastPresence(mtOffline, false);
    else
        m_presence.BroadcastPresence(mtUserInfo, true);
    emit statusChanged(status);
    emit ownCardChanged();
}

void TOwnCard::SetSignature(const QString &sign)
{
    if (!m_roster.hasOwnCard())
        return;
    TUserCard own = m_roster.ownCard();
    // This cuts to 80 characters; the encoder later cuts again to kSignBytes GBK bytes.
    own.UserSign = sign.left(80);
    m_roster.setOwnCard(own);
    if (status() != TRoster::kStatusInvisible)
        m_presence.BroadcastPresence(mtUserInfo, true);
    emit ownCardChanged();
}

void TOwnCard::UpdateOwnCard(const TUserCard &card)
{
    if (!m_roster.hasOwnCard())
        return;
    // The caller's card cannot change the MAC key, IP, computer name or status, because these four
    // are copied back from the stored card.
    const TUserCard keep = m_roster.ownCard();
    TUserCard own = card;
    own.UserMac = keep.UserMac;
    own.UserIP = keep.UserIP;
    own.UserPCName = keep.UserPCName;
    own.status = keep.status;
    m_roster.setOwnCard(own);
    m_heads.publishOwnFiles();
    if (status() != TRoster::kStatusInvisible)
        m_presence.BroadcastPresence(mtUserInfo, true);
    emit ownCardChanged();
}

void TOwnCard::SaveOwnProfile(const TUserCard &card, const QString &remark)
{
    TUserCard own = card;
    // Trimming comes before cutting. For example, "  Zhang San  " becomes "Zhang San" before the
    // length limit applies.
    const auto fit = [](QString &field, int length) { field = field.trimmed().left(length); };
    fit(own.UserName, 20);
    // A name that is blank after trimming takes the stored computer name, itself cut to 20
    // characters.
    if (own.UserName.isEmpty())
        own.UserName = m_roster.ownCard().UserPCName.left(20);
    fit(own.UserGroup, 20);
    fit(own.UserSign, 80);
    // The four phone-type fields share the 20-character limit.
    for (QString *phone : {&own.UserHomePhone, &own.UserOfficePhoto, &own.UserSim, &own.UserFax})
        fit(*phone, 20);
    fit(own.UserMail, 40);
    m_roster.setOwnRemark(remark.trimmed().left(100));
    UpdateOwnCard(own);
}

bool TOwnCard::SetOwnHead(const QString &imageFile)
{
    const QImage image(imageFile);
    if (image.isNull() || !m_roster.hasOwnCard())
        return false;
    QDir().mkpath(paths::userHeadFolder());
    // The name is a random 32-bit value as 8 zero-padded hex digits. For example, 0xab12cd gives
    // "h00ab12cd.png".
    const QString name = QStringLiteral("h%1.png").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // KeepAspectRatio fits the image inside 40 x 40, so a 200 x 100 image becomes 40 x 20. A
    // failed save returns false and leaves the card unchanged.
    if (!image.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation)
             .save(paths::userHeadFolder() + name, "PNG"))
        return false;
    TUserCard own = m_roster.ownCard();
    own.UserInHead = name;
    UpdateOwnCard(own);
    return true;
}

} // namespace qor
