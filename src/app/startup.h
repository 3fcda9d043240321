// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/qorclient.h"

namespace qor {

class TfrmAO;

// Qor's start-up once the store is open, in one order for the program, the
// tests and the benchmarks: the window is made first so its views watch the
// roster load, then the session starts, then the work that needs both. False
// when the program must end (no identity).
bool StartQor(TQorClient &session, TfrmAO &window);

} // namespace qor
