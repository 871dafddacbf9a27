// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The global shortcuts the user chooses: their text form for settings and display, the set of them and its
// defaults, and the check that no two actions share one.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/platform/shortcut.h"

namespace korvel {

// The text of a shortcut: its modifiers in a fixed order, then the key, joined by "+": "F8", "Esc",
// "Ctrl+Alt+P", "Shift+F5", "Super+Space", "Ctrl+PageUp", "Alt+5", "Ctrl++". Named keys by their key text
// made readable ("Key.page_up" is "PageUp", "Key.media_play_pause" "MediaPlayPause"), letters in upper case,
// other characters as they are, the thumb buttons as "MouseBack" and "MouseForward"; a key text of no other
// form ("<65027>") as it is.
std::string shortcut_text(const platform::Shortcut& shortcut);

// Reads what shortcut_text() writes, and more loosely what a user types: the parts separated by "+" with
// spaces around them allowed, all names in any case. Modifiers: Ctrl (Control), Alt (Option), Shift, Super
// (Win, Windows, Cmd, Meta). The key, last: a readable name ("PageUp"), a key text ("Key.page_up"), a
// synthesizer name ("pgup", "escape", "return"), a thumb button ("MouseBack", "Mouse Forward") or one character
// ("p", "P", "5", "+"). Nothing for an empty
// text, a modifier without a key, two keys, a modifier named twice, an unknown name, a modifier's key as the
// key ("Ctrl+Shift"), a key that no listener names ("num5": the keypad reports its character) and a control
// character.
std::optional<platform::Shortcut> parse_shortcut(std::string_view text);

enum class ShortcutAction { Record, Play, Stop, EmergencyStop, Pause };

// "record", "play", "stop", "emergency stop", "pause".
std::string_view action_name(ShortcutAction action);

// The shortcut of each action. Stop and emergency stop fire whatever else is held besides their own modifiers
// (a playback may hold Shift for minutes); the others only with exactly their modifiers held.
struct ShortcutSet {
    platform::Shortcut record;
    platform::Shortcut play;
    platform::Shortcut stop;
    platform::Shortcut emergency_stop;
    // Unbound unless chosen.
    std::optional<platform::Shortcut> pause;

    bool operator==(const ShortcutSet&) const = default;
};

// F8 record, F9 play, F10 stop, Esc emergency stop, no pause.
ShortcutSet default_shortcuts();

// Whether the action's shortcut fires with more modifiers held than its own.
bool fires_with_any_modifiers(ShortcutAction action);

// The bound actions with their shortcuts, in the order of ShortcutAction.
std::vector<std::pair<ShortcutAction, platform::Shortcut>> bound_shortcuts(const ShortcutSet& shortcuts);

// A message when one press would fire two actions: two share a shortcut ("Ctrl+Alt+P is already the shortcut
// for play"), or one's shortcut holds the other's key with more modifiers while the other is a stop that fires
// with any ("Ctrl+F10 also presses F10, the shortcut for stop"). Nothing when every press fires one action.
std::optional<std::string> find_clash(const ShortcutSet& shortcuts);

} // namespace korvel
