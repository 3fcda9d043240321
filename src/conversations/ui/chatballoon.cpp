// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/chatballoon.h"

#include "widgets/balloonhint.h"

#include <QIcon>

namespace qor {

namespace {
constexpr int kBalloonMs = 1500, kBalloonOffset = 30;
}

TUserHintWindow *MakeChatBalloon(QWidget *window)
{
    auto *b = new TUserHintWindow(window);
    b->setObjectName(QStringLiteral("UserHintWindow"));
    b->setColour(QColor(255, 255, 205));
    b->setFont(window->font());
    b->SetBalloonTime(kBalloonMs);
    return b;
}

void ShowChatBalloon(TUserHintWindow *balloon, QWidget *at, const QString &text)
{
    const QPoint point = at->mapToGlobal(QPoint(at->width() / 2, 0));
    balloon->ShowBalloon(point, kBalloonOffset, QIcon(QStringLiteral(":/icons/dialog/1.png")), text);
}

} // namespace qor
