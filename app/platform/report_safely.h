// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

namespace korvel::platform {

// Listener threads call their owner's callbacks. An exception from one must not end the listener's thread
// (nor, on Windows, unwind through the system's hook machinery), so it stops here.
template <class Callback, class... Args>
void report_safely(const Callback& callback, Args&&... args) noexcept {
    try {
        if (callback) {
            callback(std::forward<Args>(args)...);
        }
    } catch (...) {
    }
}

} // namespace korvel::platform
