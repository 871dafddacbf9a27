// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The key and button vocabulary of the platform, written once: the texts that the listeners report for named
// keys and buttons ("Key.shift", "Button.left"), which reach macro files, and the names that the input
// synthesizer accepts ("shift", "pgup", "left"), which playback hands it. Each backend only maps these keys
// and buttons to its own codes. Texts are never renamed, only added: macro files keep them.
// Pure tables, usable at compile time; no system call.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace korvel::platform {

enum class NamedKey : std::uint8_t {
    Alt,
    AltRight,
    AltGr,
    Ctrl,
    CtrlRight,
    Shift,
    ShiftRight,
    Cmd,
    CmdRight,
    Menu,
    Enter,
    Esc,
    Backspace,
    Tab,
    Space,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    Up,
    Down,
    Left,
    Right,
    CapsLock,
    NumLock,
    ScrollLock,
    Pause,
    PrintScreen,
    Select,
    Execute,
    Help,
    Clear,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Add,
    Subtract,
    Multiply,
    Divide,
    Decimal,
    Separator,
    VolumeMute,
    VolumeDown,
    VolumeUp,
    PlayPause,
    Stop,
    NextTrack,
    PrevTrack,
    BrowserBack,
    BrowserForward,
    BrowserRefresh,
    BrowserStop,
    BrowserSearch,
    BrowserFavorites,
    BrowserHome,
    LaunchMail,
    LaunchMediaSelect,
    LaunchApp1,
    LaunchApp2,
    Sleep,
    Kana,
    Hangul,
    Hanja,
    Kanji,
    Junja,
    Convert,
    NonConvert,
    ModeChange,
    // F1 to F24 in order: backends map them as a range.
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
};

inline constexpr std::size_t NAMED_KEY_COUNT = static_cast<std::size_t>(NamedKey::F24) + 1;
inline constexpr std::size_t FUNCTION_KEY_COUNT = 24;

struct NamedKeyRow {
    static constexpr std::size_t MAX_NAMES = 5;
    using Names = std::array<std::string_view, MAX_NAMES>;

    constexpr NamedKeyRow(NamedKey key_, std::string_view text_, std::initializer_list<std::string_view> names_)
        : key(key_), text(text_), names(padded(names_)) {}

    NamedKey key;
    // What the listeners report for the key. Empty for keys they never name: the keypad's digits and
    // operators and the like report the character they type.
    std::string_view text;
    // The synthesizer's names for the key, every one accepted (case-sensitive). names[0] is the one that
    // playback sends for text; the rest are aliases. Unused places are empty.
    Names names;

private:
    // Every place set explicitly: GCC 12 does not take a table whose trailing places are left implicit as a
    // constant.
    static constexpr Names padded(std::initializer_list<std::string_view> given) {
        if (given.size() == 0 || given.size() > MAX_NAMES) {
            throw "a named key has one to MAX_NAMES names"; // stops the build: the table is a constant
        }
        Names all{"", "", "", "", ""};
        std::copy(given.begin(), given.end(), all.begin());
        return all;
    }
};

// In the order of NamedKey.
inline constexpr NamedKeyRow NAMED_KEYS[] = {
    {NamedKey::Alt, "Key.alt", {"alt", "altleft", "option", "optionleft"}},
    {NamedKey::AltRight, "Key.alt_r", {"altright", "optionright"}},
    {NamedKey::AltGr, "Key.alt_gr", {"altgr"}},
    {NamedKey::Ctrl, "Key.ctrl", {"ctrl", "ctrlleft"}},
    {NamedKey::CtrlRight, "Key.ctrl_r", {"ctrlright"}},
    {NamedKey::Shift, "Key.shift", {"shift", "shiftleft"}},
    {NamedKey::ShiftRight, "Key.shift_r", {"shiftright"}},
    {NamedKey::Cmd, "Key.cmd", {"win", "winleft", "cmd", "command"}},
    {NamedKey::CmdRight, "Key.cmd_r", {"cmdr", "winright"}},
    {NamedKey::Menu, "Key.menu", {"menu", "apps"}},
    {NamedKey::Enter, "Key.enter", {"enter", "return", "\n", "\r"}},
    {NamedKey::Esc, "Key.esc", {"esc", "escape"}},
    {NamedKey::Backspace, "Key.backspace", {"backspace"}},
    {NamedKey::Tab, "Key.tab", {"tab", "\t"}},
    {NamedKey::Space, "Key.space", {"space", " "}},
    {NamedKey::Delete, "Key.delete", {"delete", "del"}},
    {NamedKey::Insert, "Key.insert", {"insert"}},
    {NamedKey::Home, "Key.home", {"home"}},
    {NamedKey::End, "Key.end", {"end"}},
    {NamedKey::PageUp, "Key.page_up", {"pageup", "pgup"}},
    {NamedKey::PageDown, "Key.page_down", {"pagedown", "pgdn"}},
    {NamedKey::Up, "Key.up", {"up"}},
    {NamedKey::Down, "Key.down", {"down"}},
    {NamedKey::Left, "Key.left", {"left"}},
    {NamedKey::Right, "Key.right", {"right"}},
    {NamedKey::CapsLock, "Key.caps_lock", {"capslock"}},
    {NamedKey::NumLock, "Key.num_lock", {"numlock"}},
    {NamedKey::ScrollLock, "Key.scroll_lock", {"scrolllock"}},
    {NamedKey::Pause, "Key.pause", {"pause"}},
    {NamedKey::PrintScreen, "Key.print_screen", {"printscreen", "prtsc", "prtscr", "prntscrn", "print"}},
    {NamedKey::Select, "", {"select"}},
    {NamedKey::Execute, "", {"execute"}},
    {NamedKey::Help, "", {"help"}},
    {NamedKey::Clear, "", {"clear"}},
    {NamedKey::Num0, "", {"num0"}},
    {NamedKey::Num1, "", {"num1"}},
    {NamedKey::Num2, "", {"num2"}},
    {NamedKey::Num3, "", {"num3"}},
    {NamedKey::Num4, "", {"num4"}},
    {NamedKey::Num5, "", {"num5"}},
    {NamedKey::Num6, "", {"num6"}},
    {NamedKey::Num7, "", {"num7"}},
    {NamedKey::Num8, "", {"num8"}},
    {NamedKey::Num9, "", {"num9"}},
    {NamedKey::Add, "", {"add"}},
    {NamedKey::Subtract, "", {"subtract"}},
    {NamedKey::Multiply, "", {"multiply"}},
    {NamedKey::Divide, "", {"divide"}},
    {NamedKey::Decimal, "", {"decimal"}},
    {NamedKey::Separator, "", {"separator"}},
    {NamedKey::VolumeMute, "Key.media_volume_mute", {"mediavolumemute", "volumemute"}},
    {NamedKey::VolumeDown, "Key.media_volume_down", {"mediavolumedown", "volumedown"}},
    {NamedKey::VolumeUp, "Key.media_volume_up", {"mediavolumeup", "volumeup"}},
    {NamedKey::PlayPause, "Key.media_play_pause", {"mediaplaypause", "playpause"}},
    {NamedKey::Stop, "Key.media_stop", {"mediastop", "stop"}},
    {NamedKey::NextTrack, "Key.media_next", {"medianext", "nexttrack"}},
    {NamedKey::PrevTrack, "Key.media_previous", {"mediaprevious", "prevtrack"}},
    {NamedKey::BrowserBack, "", {"browserback"}},
    {NamedKey::BrowserForward, "", {"browserforward"}},
    {NamedKey::BrowserRefresh, "", {"browserrefresh"}},
    {NamedKey::BrowserStop, "", {"browserstop"}},
    {NamedKey::BrowserSearch, "", {"browsersearch"}},
    {NamedKey::BrowserFavorites, "", {"browserfavorites"}},
    {NamedKey::BrowserHome, "", {"browserhome"}},
    {NamedKey::LaunchMail, "", {"launchmail"}},
    {NamedKey::LaunchMediaSelect, "", {"launchmediaselect"}},
    {NamedKey::LaunchApp1, "", {"launchapp1"}},
    {NamedKey::LaunchApp2, "", {"launchapp2"}},
    {NamedKey::Sleep, "", {"sleep"}},
    {NamedKey::Kana, "", {"kana"}},
    {NamedKey::Hangul, "", {"hangul", "hanguel"}},
    {NamedKey::Hanja, "", {"hanja"}},
    {NamedKey::Kanji, "", {"kanji"}},
    {NamedKey::Junja, "", {"junja"}},
    {NamedKey::Convert, "", {"convert"}},
    {NamedKey::NonConvert, "", {"nonconvert"}},
    {NamedKey::ModeChange, "", {"modechange"}},
    {NamedKey::F1, "Key.f1", {"f1"}},
    {NamedKey::F2, "Key.f2", {"f2"}},
    {NamedKey::F3, "Key.f3", {"f3"}},
    {NamedKey::F4, "Key.f4", {"f4"}},
    {NamedKey::F5, "Key.f5", {"f5"}},
    {NamedKey::F6, "Key.f6", {"f6"}},
    {NamedKey::F7, "Key.f7", {"f7"}},
    {NamedKey::F8, "Key.f8", {"f8"}},
    {NamedKey::F9, "Key.f9", {"f9"}},
    {NamedKey::F10, "Key.f10", {"f10"}},
    {NamedKey::F11, "Key.f11", {"f11"}},
    {NamedKey::F12, "Key.f12", {"f12"}},
    {NamedKey::F13, "Key.f13", {"f13"}},
    {NamedKey::F14, "Key.f14", {"f14"}},
    {NamedKey::F15, "Key.f15", {"f15"}},
    {NamedKey::F16, "Key.f16", {"f16"}},
    {NamedKey::F17, "Key.f17", {"f17"}},
    {NamedKey::F18, "Key.f18", {"f18"}},
    {NamedKey::F19, "Key.f19", {"f19"}},
    {NamedKey::F20, "Key.f20", {"f20"}},
    {NamedKey::F21, "Key.f21", {"f21"}},
    {NamedKey::F22, "Key.f22", {"f22"}},
    {NamedKey::F23, "Key.f23", {"f23"}},
    {NamedKey::F24, "Key.f24", {"f24"}},
};

// Texts that no listener reports (both report a left modifier by its plain text) but that playback accepts,
// each with the synthesizer name it has always been sent as.
struct PlaybackKeyText {
    std::string_view text;
    NamedKey key;
    std::string_view name;
};

inline constexpr PlaybackKeyText LEFT_MODIFIER_TEXTS[] = {
    {"Key.alt_l", NamedKey::Alt, "altleft"},
    {"Key.ctrl_l", NamedKey::Ctrl, "ctrlleft"},
    {"Key.shift_l", NamedKey::Shift, "shiftleft"},
};

constexpr const NamedKeyRow& named_key_row(NamedKey key) {
    return NAMED_KEYS[static_cast<std::size_t>(key)];
}

// "Key.shift"; empty for a key that the listeners never name.
constexpr std::string_view key_text(NamedKey key) {
    return named_key_row(key).text;
}

// The synthesizer name that playback sends for the key's text ("shift", "win", "pageup").
constexpr std::string_view synth_name(NamedKey key) {
    return named_key_row(key).names[0];
}

// The key that a listener's text names ("Key.page_up"); nothing for other texts, the left-modifier texts
// included.
constexpr std::optional<NamedKey> named_key_for_text(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    for (const NamedKeyRow& row : NAMED_KEYS) {
        if (row.text == text) {
            return row.key;
        }
    }
    return std::nullopt;
}

// The key of a synthesizer name or alias ("pgup", "\n", "f12"); nothing for other names.
constexpr std::optional<NamedKey> named_key_for_name(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    for (const NamedKeyRow& row : NAMED_KEYS) {
        if (std::find(row.names.begin(), row.names.end(), name) != row.names.end()) {
            return row.key;
        }
    }
    return std::nullopt;
}

namespace named_keys_checks {

constexpr bool rows_in_enum_order() {
    for (std::size_t i = 0; i < std::size(NAMED_KEYS); ++i) {
        if (static_cast<std::size_t>(NAMED_KEYS[i].key) != i) {
            return false;
        }
    }
    return std::size(NAMED_KEYS) == NAMED_KEY_COUNT;
}

// No name or text stands for two keys, and every key has a name.
constexpr bool names_and_texts_unique() {
    for (const NamedKeyRow& row : NAMED_KEYS) {
        if (row.names[0].empty()) {
            return false;
        }
        for (const std::string_view name : row.names) {
            if (!name.empty() && named_key_for_name(name) != row.key) {
                return false;
            }
        }
        if (!row.text.empty() && named_key_for_text(row.text) != row.key) {
            return false;
        }
    }
    return true;
}

constexpr bool left_texts_name_their_key() {
    for (const PlaybackKeyText& left : LEFT_MODIFIER_TEXTS) {
        if (named_key_for_name(left.name) != left.key || named_key_for_text(left.text).has_value()) {
            return false;
        }
    }
    return true;
}

static_assert(rows_in_enum_order());
static_assert(names_and_texts_unique());
static_assert(left_texts_name_their_key());
static_assert(static_cast<std::size_t>(NamedKey::F24) - static_cast<std::size_t>(NamedKey::F1) + 1 ==
              FUNCTION_KEY_COUNT);

} // namespace named_keys_checks

enum class MouseButton : std::uint8_t { Left, Middle, Right, Back, Forward };

struct MouseButtonRow {
    MouseButton button;
    // What the pointer listener reports.
    std::string_view text;
    // The synthesizer's name, and the macro file's: "button" for the main three, "side_button" for the others.
    std::string_view name;
    // A thumb button ("back", "forward"; X buttons 8 and 9, Windows' XBUTTON1 and XBUTTON2).
    bool side;
};

// In the order of MouseButton.
inline constexpr MouseButtonRow MOUSE_BUTTON_ROWS[] = {
    {MouseButton::Left, "Button.left", "left", false},         {MouseButton::Middle, "Button.middle", "middle", false},
    {MouseButton::Right, "Button.right", "right", false},      {MouseButton::Back, "Button.back", "back", true},
    {MouseButton::Forward, "Button.forward", "forward", true},
};

constexpr const MouseButtonRow& mouse_button_row(MouseButton button) {
    return MOUSE_BUTTON_ROWS[static_cast<std::size_t>(button)];
}

// "Button.left".
constexpr std::string_view button_text(MouseButton button) {
    return mouse_button_row(button).text;
}

// The button of a synthesizer name ("left", "back"); nothing for other names.
constexpr std::optional<MouseButton> mouse_button_for_name(std::string_view name) {
    for (const MouseButtonRow& row : MOUSE_BUTTON_ROWS) {
        if (row.name == name) {
            return row.button;
        }
    }
    return std::nullopt;
}

namespace named_keys_checks {

constexpr bool buttons_in_enum_order() {
    for (std::size_t i = 0; i < std::size(MOUSE_BUTTON_ROWS); ++i) {
        if (static_cast<std::size_t>(MOUSE_BUTTON_ROWS[i].button) != i) {
            return false;
        }
    }
    return true;
}

static_assert(buttons_in_enum_order());

} // namespace named_keys_checks

} // namespace korvel::platform
