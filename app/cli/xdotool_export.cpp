// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/xdotool_export.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "app/base/utf8.h"
#include "app/engine/event_position.h"
#include "app/engine/player.h"
#include "app/engine/safety.h"
#include "app/platform/named_keys.h"

namespace korvel::cli {

namespace {

using platform::NamedKey;
using Json = nlohmann::ordered_json;

// The X keysym name of each named key, in NamedKey order up to the function keys, as the X11 synthesizer
// presses them (a test holds the two together).
constexpr std::array<std::string_view, static_cast<std::size_t>(NamedKey::F1)> KEYSYM_NAMES = {
    "Alt_L",
    "Alt_R",
    "ISO_Level3_Shift",
    "Control_L",
    "Control_R",
    "Shift_L",
    "Shift_R",
    "Super_L",
    "Super_R",
    "Menu",
    "Return",
    "Escape",
    "BackSpace",
    "Tab",
    "space",
    "Delete",
    "Insert",
    "Home",
    "End",
    "Prior",
    "Next",
    "Up",
    "Down",
    "Left",
    "Right",
    "Caps_Lock",
    "Num_Lock",
    "Scroll_Lock",
    "Pause",
    "Print",
    "Select",
    "Execute",
    "Help",
    "Clear",
    "KP_0",
    "KP_1",
    "KP_2",
    "KP_3",
    "KP_4",
    "KP_5",
    "KP_6",
    "KP_7",
    "KP_8",
    "KP_9",
    "KP_Add",
    "KP_Subtract",
    "KP_Multiply",
    "KP_Divide",
    "KP_Decimal",
    "KP_Separator",
    "XF86AudioMute",
    "XF86AudioLowerVolume",
    "XF86AudioRaiseVolume",
    "XF86AudioPlay",
    "XF86AudioStop",
    "XF86AudioNext",
    "XF86AudioPrev",
    "XF86Back",
    "XF86Forward",
    "XF86Refresh",
    "XF86Stop",
    "XF86Search",
    "XF86Favorites",
    "XF86HomePage",
    "XF86Mail",
    "XF86AudioMedia",
    "XF86MyComputer",
    "XF86Calculator",
    "XF86Sleep",
    "Hiragana_Katakana",
    "Hangul",
    "Hangul_Hanja",
    "Kanji",
    "Hangul_Jeonja",
    "Henkan_Mode",
    "Muhenkan",
    "Mode_switch",
};

// xdotool's button numbers.
std::optional<int> button_number(std::string_view button) {
    static const std::map<std::string_view, int> NUMBERS = {
        {"left", 1}, {"middle", 2}, {"right", 3}, {"back", 8}, {"forward", 9}};
    const auto it = NUMBERS.find(button);
    return it == NUMBERS.end() ? std::nullopt : std::optional<int>(it->second);
}

std::string hex(std::uint32_t value, const char* format) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

// What xdotool presses for a key text, as the player would press it; nothing when X has no name for it.
std::optional<std::string> xdotool_key(std::string_view text) {
    const std::string name = map_key_for_automation(text);
    char32_t code = 0;
    if (!name.empty() && decode_utf8(name, 0, code) == name.size()) {
        if (code == U'\n' || code == U'\r') {
            return std::string("Return");
        }
        if (code == U'\t') {
            return std::string("Tab");
        }
        if (code < 0x20 || code == 0x7f) {
            return std::nullopt;
        }
        return hex(static_cast<std::uint32_t>(code), "U%04X");
    }
    if (const std::optional<NamedKey> key = platform::named_key_for_name(name)) {
        const auto index = static_cast<std::size_t>(*key);
        if (index < KEYSYM_NAMES.size()) {
            return std::string(KEYSYM_NAMES[index]);
        }
        return "F" + std::to_string(index - KEYSYM_NAMES.size() + 1);
    }
    // "<N>": a key the recorder knew only by its keysym number.
    if (name.size() > 2 && name.front() == '<' && name.back() == '>') {
        std::uint32_t keysym = 0;
        const std::string_view digits = std::string_view(name).substr(1, name.size() - 2);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), keysym);
        if (error == std::errc() && end == digits.data() + digits.size() && keysym > 0 && keysym <= 0x1fffffff) {
            return hex(keysym, "0x%x");
        }
    }
    return std::nullopt;
}

XdotoolExport export_xdotool(const CompactMacro& macro) {
    const MacroDocument& skeleton = macro.skeleton();
    const Json& metadata = skeleton.at("metadata");
    XdotoolExport result;
    std::string& script = result.script;
    script += "#!/bin/sh\n";
    script += "# The Korvel macro " + metadata.at("name").dump() +
              " as xdotool commands: " + std::to_string(macro.size()) + " events, recorded at " +
              metadata.at("screen_width").dump() + "x" + metadata.at("screen_height").dump() + ".\n";
    script += "# Run it with sh on the X display to play it at its recorded pace; Ctrl+C stops it.\n";
    script += "set -e\n";

    std::size_t unknown_buttons = 0;
    std::map<std::string, std::size_t> unknown_keys;
    std::string line;
    std::size_t commands = 0;
    const auto command = [&](const std::string& text) {
        if (commands == 100) { // one xdotool process for many commands keeps the pace; lines stay short
            script += "xdotool" + line + "\n";
            line.clear();
            commands = 0;
        }
        line += " " + text;
        ++commands;
    };
    std::uint64_t previous = 0;
    for (std::size_t index = 0; index < macro.size(); ++index) {
        const MacroEvent event = macro.event(index);
        const std::uint64_t time = macro.record(index).timestamp_ms;
        if (time > previous) {
            const std::uint64_t gap = time - previous;
            command("sleep " + std::to_string(gap / 1000) + "." + hex(static_cast<std::uint32_t>(gap % 1000), "%03u"));
        }
        previous = time;
        const std::string& type = event.at("type").get_ref<const std::string&>();
        if (type == "key_press" || type == "key_release") {
            const std::string& text = event.at("key").get_ref<const std::string&>();
            if (const std::optional<std::string> key = xdotool_key(text)) {
                command((type == "key_press" ? "keydown " : "keyup ") + *key);
            } else {
                ++unknown_keys[text];
            }
            continue;
        }
        const auto position = played_position(macro, index);
        if (!position) {
            continue;
        }
        const std::string at = "mousemove " + std::to_string(position->first) + " " + std::to_string(position->second);
        if (type == "mouse_move") {
            command(at);
        } else if (type == "mouse_click") {
            const std::optional<int> number = button_number(clicked_button(event));
            if (!number) {
                ++unknown_buttons;
                continue;
            }
            command(at);
            command((event.at("pressed").get<bool>() ? "mousedown " : "mouseup ") + std::to_string(*number));
        } else if (type == "mouse_scroll") {
            command(at);
            const std::pair<double, int> wheels[] = {{event.at("dy").get<double>(), 4},
                                                     {event.at("dx").get<double>(), 7}};
            for (const auto& [amount, positive] : wheels) {
                const double notches = std::trunc(amount);
                if (notches != 0 && std::abs(notches) <= static_cast<double>(MAX_SCROLL_NOTCHES)) {
                    // Up and right are 4 and 7; down and left 5 and 6.
                    const int wheel = notches > 0 ? positive : (positive == 4 ? 5 : 6);
                    command("click --repeat " + std::to_string(static_cast<long long>(std::abs(notches))) + " " +
                            std::to_string(wheel));
                }
            }
        }
    }
    if (!line.empty()) {
        script += "xdotool" + line + "\n";
    }
    if (unknown_buttons > 0) {
        result.left_out.push_back(std::to_string(unknown_buttons) +
                                  (unknown_buttons == 1 ? " click of a button" : " clicks of a button") +
                                  " recorded as unknown");
    }
    for (const auto& [text, count] : unknown_keys) {
        result.left_out.push_back("the key " + Json(text).dump() + " (" + std::to_string(count) +
                                  (count == 1 ? " event" : " events") + "), which X has no name for");
    }
    return result;
}

} // namespace korvel::cli
