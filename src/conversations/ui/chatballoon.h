// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace qor {

class TUserHintWindow;

// The balloon hint of a chat window: pale yellow, gone after 1.5 s or at the
// next press in the window.
TUserHintWindow *MakeChatBalloon(QWidget *window);
// Points at the middle of at's top edge.
void ShowChatBalloon(TUserHintWindow *balloon, QWidget *at, const QString &text);

} // namespace qor
