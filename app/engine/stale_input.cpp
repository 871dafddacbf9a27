// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/stale_input.h"

#include <vector>

namespace korvel {

std::optional<std::string> release_stale_input(platform::Platform& platform) {
    const std::vector<std::string> released = platform.release_stale_input();
    if (released.empty()) {
        return std::nullopt;
    }
    std::string notice = "Released keys and buttons left held down by an earlier playback: ";
    for (std::size_t i = 0; i < released.size(); ++i) {
        notice += (i == 0 ? "" : ", ") + released[i];
    }
    return notice;
}

} // namespace korvel
