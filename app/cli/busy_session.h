// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/platform.h"
#include "app/session/session_lock.h"

namespace korvel::cli {

// The outcome of asking for the display to oneself before playing or recording.
struct BusyLock {
    // Held until the command has let go of everything: no other Korvel plays or records meanwhile. Null when
    // there is no session folder to hold it in (a warning was told) or when refused.
    std::unique_ptr<SessionLock> lock;
    // Another Korvel plays or records on this display: the command must not start.
    bool refused = false;
};

// Takes the busy lock of the session; tells a refusal or a session folder that cannot be used on err.
BusyLock take_busy_lock(const std::optional<std::filesystem::path>& session, std::ostream& err);

// With the busy lock held, whatever synthesized input still holds was left by a run that was killed: lets go of
// it and says so on err.
void release_left_input(platform::Platform& platform, std::ostream& err);

// "Released ..." as a line of korvel-cli's: "korvel-cli: released ...".
std::string as_cli_line(std::string text);

} // namespace korvel::cli
