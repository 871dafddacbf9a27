// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "app/platform/platform.h"

namespace korvel {

// Releases the keys and buttons that synthesized input still holds from a run that could not let go (one
// killed with SIGKILL, which no program can catch) and returns the one-line notice for the user, naming
// them; nothing when nothing was held. Call it while holding the busy session lock: then no other Korvel
// plays, and whatever synthesized input holds is left over. Throws PlatformError.
std::optional<std::string> release_stale_input(platform::Platform& platform);

} // namespace korvel
