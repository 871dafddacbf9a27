// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules that every input synthesizer applies the same way, with the same messages: the failsafe corner,
// the bound on one scroll, the pause after each action, and the refusal of an unknown button or key name.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/base/message_text.h"
#include "app/platform/named_keys.h"
#include "app/platform/platform_errors.h"

namespace korvel::platform {

// A bound on one request, so that a corrupt amount cannot keep the player busy for hours.
inline constexpr std::int64_t MAX_SYNTH_SCROLL_NOTCHES = 10000;

// The failsafe: a pointer resting in the top-left corner refuses the request before anything is sent.
inline void check_failsafe_corner(std::int64_t pointer_x, std::int64_t pointer_y) {
    if (pointer_x <= 0 && pointer_y <= 0) {
        throw FailsafeError("failsafe: the pointer is in the top-left corner of the screen");
    }
}

inline void check_scroll_notches(std::int64_t notches) {
    if (notches > MAX_SYNTH_SCROLL_NOTCHES || notches < -MAX_SYNTH_SCROLL_NOTCHES) {
        throw PlatformError("cannot scroll " + std::to_string(notches) + " notches at once: at most " +
                            std::to_string(MAX_SYNTH_SCROLL_NOTCHES) + " either way");
    }
}

// The pause to keep after each action; throws for a negative or non-finite one.
inline double checked_pause(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        throw PlatformError("the pause after each input action must be zero or more seconds");
    }
    return seconds;
}

inline MouseButton mouse_button_or_throw(std::string_view name) {
    if (const auto button = mouse_button_for_name(name)) {
        return *button;
    }
    throw PlatformError("unknown mouse button \"" + std::string(name) +
                        "\": the buttons are \"left\", \"middle\", \"right\", \"back\" and \"forward\"");
}

// number_meaning says what N of "<N>" stands for on this backend ("keysym", "virtual key").
[[noreturn]] inline void throw_unknown_key_name(std::string_view name, std::string_view number_meaning) {
    // The name comes from a macro file: shown short and with hidden characters escaped, as the checks do.
    throw PlatformError("unknown key name \"" + message_value(name) +
                        "\": a key is a single character, a key name such as \"shift\", \"enter\" or \"f8\", or "
                        "\"<N>\" for " +
                        std::string(number_meaning) + " N");
}

} // namespace korvel::platform
