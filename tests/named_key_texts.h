// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts that both backends report for named keys ("Key." and the name), from the platform's key table,
// so that a macro recorded on one system replays on the other. The function keys are left out (each
// test takes as many as its keymap has), and so are the two locks, which a typing test must press last.

#include <array>
#include <string_view>

namespace korvel::test {

inline constexpr std::array<std::string_view, 35> NAMED_KEY_TEXTS = {
    "Key.alt",
    "Key.alt_r",
    "Key.alt_gr",
    "Key.ctrl",
    "Key.ctrl_r",
    "Key.shift",
    "Key.shift_r",
    "Key.cmd",
    "Key.cmd_r",
    "Key.enter",
    "Key.esc",
    "Key.tab",
    "Key.backspace",
    "Key.space",
    "Key.delete",
    "Key.insert",
    "Key.home",
    "Key.end",
    "Key.page_up",
    "Key.page_down",
    "Key.left",
    "Key.up",
    "Key.right",
    "Key.down",
    "Key.scroll_lock",
    "Key.pause",
    "Key.print_screen",
    "Key.menu",
    "Key.media_play_pause",
    "Key.media_stop",
    "Key.media_previous",
    "Key.media_next",
    "Key.media_volume_mute",
    "Key.media_volume_down",
    "Key.media_volume_up",
};

inline constexpr std::array<std::string_view, 2> LOCK_KEY_TEXTS = {"Key.caps_lock", "Key.num_lock"};

} // namespace korvel::test
