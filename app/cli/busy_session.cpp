// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/busy_session.h"

#include <exception>
#include <ostream>

#include "app/engine/stale_input.h"

namespace korvel::cli {

BusyLock take_busy_lock(const std::optional<std::filesystem::path>& session, std::ostream& err) {
    BusyLock busy;
    if (!session) {
        return busy;
    }
    try {
        busy.lock = SessionLock::try_take(*session, BUSY_LOCK);
        if (!busy.lock) {
            busy.refused = true;
            err << "korvel-cli: another Korvel is playing or recording on this display: wait for it to end, or "
                   "stop it, then try again"
                << std::endl;
        }
    } catch (const SessionFolderError& error) {
        err << "korvel-cli: warning: cannot tell whether another Korvel is playing: " << error.what() << std::endl;
    }
    return busy;
}

void release_left_input(platform::Platform& platform, std::ostream& err) {
    try {
        if (const std::optional<std::string> notice = release_stale_input(platform)) {
            err << as_cli_line(*notice) << std::endl;
        }
    } catch (const std::exception& error) {
        err << "korvel-cli: warning: cannot check for keys left held: " << error.what() << std::endl;
    }
}

std::string as_cli_line(std::string text) {
    if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z') {
        text.front() = static_cast<char>(text.front() - 'A' + 'a');
    }
    return "korvel-cli: " + text;
}

} // namespace korvel::cli
