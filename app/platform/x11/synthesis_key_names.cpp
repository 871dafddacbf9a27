// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/x11/synthesis_key_names.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "app/base/utf8.h"
#include "app/platform/named_keys.h"

namespace korvel::platform::x11 {

namespace {

// The keysym that each named key presses. The side-less modifier names press the left key.
constexpr std::pair<NamedKey, xkb_keysym_t> KEYSYMS[] = {
    {NamedKey::Alt, XKB_KEY_Alt_L},
    {NamedKey::AltRight, XKB_KEY_Alt_R},
    {NamedKey::AltGr, XKB_KEY_ISO_Level3_Shift},
    {NamedKey::Ctrl, XKB_KEY_Control_L},
    {NamedKey::CtrlRight, XKB_KEY_Control_R},
    {NamedKey::Shift, XKB_KEY_Shift_L},
    {NamedKey::ShiftRight, XKB_KEY_Shift_R},
    {NamedKey::Cmd, XKB_KEY_Super_L},
    {NamedKey::CmdRight, XKB_KEY_Super_R},
    {NamedKey::Menu, XKB_KEY_Menu},
    {NamedKey::Enter, XKB_KEY_Return},
    {NamedKey::Esc, XKB_KEY_Escape},
    {NamedKey::Backspace, XKB_KEY_BackSpace},
    {NamedKey::Tab, XKB_KEY_Tab},
    {NamedKey::Space, XKB_KEY_space},
    {NamedKey::Delete, XKB_KEY_Delete},
    {NamedKey::Insert, XKB_KEY_Insert},
    {NamedKey::Home, XKB_KEY_Home},
    {NamedKey::End, XKB_KEY_End},
    {NamedKey::PageUp, XKB_KEY_Prior},
    {NamedKey::PageDown, XKB_KEY_Next},
    {NamedKey::Up, XKB_KEY_Up},
    {NamedKey::Down, XKB_KEY_Down},
    {NamedKey::Left, XKB_KEY_Left},
    {NamedKey::Right, XKB_KEY_Right},
    {NamedKey::CapsLock, XKB_KEY_Caps_Lock},
    {NamedKey::NumLock, XKB_KEY_Num_Lock},
    {NamedKey::ScrollLock, XKB_KEY_Scroll_Lock},
    {NamedKey::Pause, XKB_KEY_Pause},
    {NamedKey::PrintScreen, XKB_KEY_Print},
    {NamedKey::Select, XKB_KEY_Select},
    {NamedKey::Execute, XKB_KEY_Execute},
    {NamedKey::Help, XKB_KEY_Help},
    {NamedKey::Clear, XKB_KEY_Clear},
    {NamedKey::Num0, XKB_KEY_KP_0},
    {NamedKey::Num1, XKB_KEY_KP_1},
    {NamedKey::Num2, XKB_KEY_KP_2},
    {NamedKey::Num3, XKB_KEY_KP_3},
    {NamedKey::Num4, XKB_KEY_KP_4},
    {NamedKey::Num5, XKB_KEY_KP_5},
    {NamedKey::Num6, XKB_KEY_KP_6},
    {NamedKey::Num7, XKB_KEY_KP_7},
    {NamedKey::Num8, XKB_KEY_KP_8},
    {NamedKey::Num9, XKB_KEY_KP_9},
    {NamedKey::Add, XKB_KEY_KP_Add},
    {NamedKey::Subtract, XKB_KEY_KP_Subtract},
    {NamedKey::Multiply, XKB_KEY_KP_Multiply},
    {NamedKey::Divide, XKB_KEY_KP_Divide},
    {NamedKey::Decimal, XKB_KEY_KP_Decimal},
    {NamedKey::Separator, XKB_KEY_KP_Separator},
    {NamedKey::VolumeMute, XKB_KEY_XF86AudioMute},
    {NamedKey::VolumeDown, XKB_KEY_XF86AudioLowerVolume},
    {NamedKey::VolumeUp, XKB_KEY_XF86AudioRaiseVolume},
    {NamedKey::PlayPause, XKB_KEY_XF86AudioPlay},
    {NamedKey::Stop, XKB_KEY_XF86AudioStop},
    {NamedKey::NextTrack, XKB_KEY_XF86AudioNext},
    {NamedKey::PrevTrack, XKB_KEY_XF86AudioPrev},
    {NamedKey::BrowserBack, XKB_KEY_XF86Back},
    {NamedKey::BrowserForward, XKB_KEY_XF86Forward},
    {NamedKey::BrowserRefresh, XKB_KEY_XF86Refresh},
    {NamedKey::BrowserStop, XKB_KEY_XF86Stop},
    {NamedKey::BrowserSearch, XKB_KEY_XF86Search},
    {NamedKey::BrowserFavorites, XKB_KEY_XF86Favorites},
    {NamedKey::BrowserHome, XKB_KEY_XF86HomePage},
    {NamedKey::LaunchMail, XKB_KEY_XF86Mail},
    {NamedKey::LaunchMediaSelect, XKB_KEY_XF86AudioMedia},
    {NamedKey::LaunchApp1, XKB_KEY_XF86MyComputer},
    {NamedKey::LaunchApp2, XKB_KEY_XF86Calculator},
    {NamedKey::Sleep, XKB_KEY_XF86Sleep},
    // Unlike Windows, X11 tells these four apart.
    {NamedKey::Kana, XKB_KEY_Hiragana_Katakana},
    {NamedKey::Hangul, XKB_KEY_Hangul},
    {NamedKey::Hanja, XKB_KEY_Hangul_Hanja},
    {NamedKey::Kanji, XKB_KEY_Kanji},
    {NamedKey::Junja, XKB_KEY_Hangul_Jeonja},
    {NamedKey::Convert, XKB_KEY_Henkan},
    {NamedKey::NonConvert, XKB_KEY_Muhenkan},
    {NamedKey::ModeChange, XKB_KEY_Mode_switch},
};

// Indexed by NamedKey; the function keys follow F1.
constexpr auto by_key() {
    std::array<xkb_keysym_t, NAMED_KEY_COUNT> keysyms{};
    for (const auto& [key, keysym] : KEYSYMS) {
        keysyms[static_cast<std::size_t>(key)] = keysym;
    }
    for (std::size_t n = 0; n < FUNCTION_KEY_COUNT; ++n) {
        keysyms[static_cast<std::size_t>(NamedKey::F1) + n] = XKB_KEY_F1 + static_cast<xkb_keysym_t>(n);
    }
    return keysyms;
}

constexpr auto KEYSYM_OF = by_key();
static_assert(std::find(KEYSYM_OF.begin(), KEYSYM_OF.end(), XKB_KEY_NoSymbol) == KEYSYM_OF.end(),
              "every named key has a keysym");

constexpr xkb_keysym_t keysym_for(NamedKey key) {
    return KEYSYM_OF[static_cast<std::size_t>(key)];
}

// "<N>": the recorder's text for a key with neither a name nor a character.
std::optional<xkb_keysym_t> numbered_keysym(std::string_view name) {
    if (name.size() < 3 || name.front() != '<' || name.back() != '>') {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(1, name.size() - 2);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    constexpr std::uint32_t LARGEST_KEYSYM = 0x1fffffff;
    if (error != std::errc() || end != digits.data() + digits.size() || value == 0 || value > LARGEST_KEYSYM) {
        return std::nullopt;
    }
    return value;
}

std::optional<xkb_keysym_t> character_keysym(std::string_view name) {
    char32_t code_point = 0;
    if (name.empty() || decode_utf8(name, 0, code_point) != name.size()) {
        return std::nullopt;
    }
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(static_cast<std::uint32_t>(code_point));
    // Control characters other than the named ones type nothing sensible.
    if (keysym == XKB_KEY_NoSymbol || code_point < 0x20 || code_point == 0x7f) {
        return std::nullopt;
    }
    return keysym;
}

} // namespace

std::optional<NamedKeysym> keysym_for_key_name(std::string_view name) {
    if (const auto key = named_key_for_name(name)) {
        NamedKeysym result{keysym_for(*key)};
        // Where the keymap has no ISO_Level3_Shift, AltGr is the older Mode_switch.
        if (*key == NamedKey::AltGr) {
            result.fallback = XKB_KEY_Mode_switch;
        }
        return result;
    }
    if (const auto keysym = numbered_keysym(name)) {
        return NamedKeysym{*keysym};
    }
    if (const auto keysym = character_keysym(name)) {
        return NamedKeysym{*keysym};
    }
    return std::nullopt;
}

} // namespace korvel::platform::x11
