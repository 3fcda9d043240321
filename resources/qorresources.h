// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qor {

// Registers the built-in pictures (heads, emoticons, icons) as Qt resources.
// Call once before using any ":/heads", ":/faces" or ":/icons" path; calling
// it again does nothing.
void initResources();

} // namespace qor
