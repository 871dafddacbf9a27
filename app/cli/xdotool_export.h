// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/document/compact_macro.h"

namespace korvel::cli {

struct XdotoolExport {
    // A POSIX shell script of xdotool commands that plays the macro at its recorded pace.
    std::string script;
    // What it could not carry over, one line each, for the user.
    std::vector<std::string> left_out;
};

// The macro as xdotool commands: pointer moves, button presses and releases where they happened, wheel
// steps, key presses and releases by X keysym, and the waits between them. Nothing of the file reaches the
// script but numbers and keysym names made here (the macro's name is quoted in a comment), so no file can
// make the script run anything else.
XdotoolExport export_xdotool(const CompactMacro& macro);

// What xdotool presses for a key text of a macro, as the player presses it on X11: a keysym name, "U20AC"
// for a character, "0xfe03" for a key known only by its keysym; nothing when X has no name for it.
std::optional<std::string> xdotool_key(std::string_view text);

} // namespace korvel::cli
