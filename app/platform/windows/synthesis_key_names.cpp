// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/windows/synthesis_key_names.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "app/base/utf8.h"
#include "app/platform/named_keys.h"
#include "app/platform/windows/virtual_keys.h"

namespace korvel::platform::windows {

namespace {

// The virtual key that each named key presses. The plain modifier names press the left key rather than the
// side-less virtual key, so receivers and the recorder see the key a user would press.
constexpr std::pair<NamedKey, std::uint8_t> VIRTUAL_KEYS[] = {
    {NamedKey::Alt, vk::LMENU},
    {NamedKey::AltRight, vk::RMENU},
    {NamedKey::AltGr, vk::RMENU},
    {NamedKey::Ctrl, vk::LCONTROL},
    {NamedKey::CtrlRight, vk::RCONTROL},
    {NamedKey::Shift, vk::LSHIFT},
    {NamedKey::ShiftRight, vk::RSHIFT},
    {NamedKey::Cmd, vk::LWIN},
    {NamedKey::CmdRight, vk::RWIN},
    {NamedKey::Menu, vk::APPS},
    {NamedKey::Enter, vk::RETURN},
    {NamedKey::Esc, vk::ESCAPE},
    {NamedKey::Backspace, vk::BACK},
    {NamedKey::Tab, vk::TAB},
    {NamedKey::Space, vk::SPACE},
    {NamedKey::Delete, vk::DELETE_},
    {NamedKey::Insert, vk::INSERT},
    {NamedKey::Home, vk::HOME},
    {NamedKey::End, vk::END},
    {NamedKey::PageUp, vk::PRIOR},
    {NamedKey::PageDown, vk::NEXT},
    {NamedKey::Up, vk::UP},
    {NamedKey::Down, vk::DOWN},
    {NamedKey::Left, vk::LEFT},
    {NamedKey::Right, vk::RIGHT},
    {NamedKey::CapsLock, vk::CAPITAL},
    {NamedKey::NumLock, vk::NUMLOCK},
    {NamedKey::ScrollLock, vk::SCROLL},
    {NamedKey::Pause, vk::PAUSE},
    {NamedKey::PrintScreen, vk::SNAPSHOT},
    {NamedKey::Select, vk::SELECT},
    {NamedKey::Execute, vk::EXECUTE},
    {NamedKey::Help, vk::HELP},
    {NamedKey::Clear, vk::CLEAR},
    {NamedKey::Num0, vk::NUMPAD0},
    {NamedKey::Num1, vk::NUMPAD0 + 1},
    {NamedKey::Num2, vk::NUMPAD0 + 2},
    {NamedKey::Num3, vk::NUMPAD0 + 3},
    {NamedKey::Num4, vk::NUMPAD0 + 4},
    {NamedKey::Num5, vk::NUMPAD0 + 5},
    {NamedKey::Num6, vk::NUMPAD0 + 6},
    {NamedKey::Num7, vk::NUMPAD0 + 7},
    {NamedKey::Num8, vk::NUMPAD0 + 8},
    {NamedKey::Num9, vk::NUMPAD0 + 9},
    {NamedKey::Add, vk::ADD},
    {NamedKey::Subtract, vk::SUBTRACT},
    {NamedKey::Multiply, vk::MULTIPLY},
    {NamedKey::Divide, vk::DIVIDE},
    {NamedKey::Decimal, vk::DECIMAL},
    {NamedKey::Separator, vk::SEPARATOR},
    {NamedKey::VolumeMute, vk::VOLUME_MUTE},
    {NamedKey::VolumeDown, vk::VOLUME_DOWN},
    {NamedKey::VolumeUp, vk::VOLUME_UP},
    {NamedKey::PlayPause, vk::MEDIA_PLAY_PAUSE},
    {NamedKey::Stop, vk::MEDIA_STOP},
    {NamedKey::NextTrack, vk::MEDIA_NEXT_TRACK},
    {NamedKey::PrevTrack, vk::MEDIA_PREV_TRACK},
    {NamedKey::BrowserBack, vk::BROWSER_BACK},
    {NamedKey::BrowserForward, vk::BROWSER_FORWARD},
    {NamedKey::BrowserRefresh, vk::BROWSER_REFRESH},
    {NamedKey::BrowserStop, vk::BROWSER_STOP},
    {NamedKey::BrowserSearch, vk::BROWSER_SEARCH},
    {NamedKey::BrowserFavorites, vk::BROWSER_FAVORITES},
    {NamedKey::BrowserHome, vk::BROWSER_HOME},
    {NamedKey::LaunchMail, vk::LAUNCH_MAIL},
    {NamedKey::LaunchMediaSelect, vk::LAUNCH_MEDIA_SELECT},
    {NamedKey::LaunchApp1, vk::LAUNCH_APP1},
    {NamedKey::LaunchApp2, vk::LAUNCH_APP2},
    {NamedKey::Sleep, vk::SLEEP},
    // Windows has one virtual key for Kana and Hangul, and one for Hanja and Kanji.
    {NamedKey::Kana, vk::KANA},
    {NamedKey::Hangul, vk::KANA},
    {NamedKey::Hanja, vk::KANJI},
    {NamedKey::Kanji, vk::KANJI},
    {NamedKey::Junja, vk::JUNJA},
    {NamedKey::Convert, vk::CONVERT},
    {NamedKey::NonConvert, vk::NONCONVERT},
    {NamedKey::ModeChange, vk::MODECHANGE},
};
static_assert(FUNCTION_KEY_COUNT == vk::F24 - vk::F1 + 1);

// Indexed by NamedKey; the function keys follow F1.
constexpr auto by_key() {
    std::array<std::uint8_t, NAMED_KEY_COUNT> keys{};
    for (const auto& [key, virtual_key] : VIRTUAL_KEYS) {
        keys[static_cast<std::size_t>(key)] = virtual_key;
    }
    for (std::size_t n = 0; n < FUNCTION_KEY_COUNT; ++n) {
        keys[static_cast<std::size_t>(NamedKey::F1) + n] = static_cast<std::uint8_t>(vk::F1 + n);
    }
    return keys;
}

constexpr auto VK_OF = by_key();
static_assert(std::find(VK_OF.begin(), VK_OF.end(), 0) == VK_OF.end(), "every named key has a virtual key");

constexpr bool extended(std::uint8_t key) {
    switch (key) {
    case vk::RMENU:
    case vk::RCONTROL:
    case vk::LWIN:
    case vk::RWIN:
    case vk::APPS:
    case vk::INSERT:
    case vk::DELETE_:
    case vk::HOME:
    case vk::END:
    case vk::PRIOR:
    case vk::NEXT:
    case vk::LEFT:
    case vk::UP:
    case vk::RIGHT:
    case vk::DOWN:
    case vk::NUMLOCK:
    case vk::DIVIDE:
    case vk::SNAPSHOT:
    case vk::SLEEP:
        return true;
    default:
        // Browser, volume, media and launch keys.
        return key >= vk::BROWSER_BACK && key <= vk::LAUNCH_APP2;
    }
}

constexpr std::size_t name_count() {
    std::size_t count = 0;
    for (const NamedKeyRow& row : NAMED_KEYS) {
        count += static_cast<std::size_t>(
            std::count_if(row.names.begin(), row.names.end(), [](std::string_view name) { return !name.empty(); }));
    }
    return count;
}

constexpr auto all_rows() {
    std::array<SynthesisKeyName, name_count()> rows{};
    std::size_t i = 0;
    for (const NamedKeyRow& row : NAMED_KEYS) {
        const std::uint8_t key = VK_OF[static_cast<std::size_t>(row.key)];
        for (const std::string_view name : row.names) {
            if (!name.empty()) {
                rows[i++] = {name, key, extended(key)};
            }
        }
    }
    return rows;
}

constexpr auto ROWS = all_rows();

// "<N>": the recorder's text for a key with neither a name nor a character.
std::optional<std::uint8_t> numbered_key(std::string_view name) {
    if (name.size() < 3 || name.front() != '<' || name.back() != '>') {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(1, name.size() - 2);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 0xFE) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<char32_t> single_character(std::string_view name) {
    char32_t code_point = 0;
    if (name.empty() || decode_utf8(name, 0, code_point) != name.size()) {
        return std::nullopt;
    }
    // Control characters other than the named ones type nothing sensible.
    if (code_point < 0x20 || (code_point >= 0x7f && code_point < 0xa0)) {
        return std::nullopt;
    }
    return code_point;
}

} // namespace

std::optional<SynthesisKey> synthesis_key_for_name(std::string_view name) {
    if (const auto named = named_key_for_name(name)) {
        const std::uint8_t key = VK_OF[static_cast<std::size_t>(*named)];
        return SynthesisKey{.vk = key, .extended = extended(key)};
    }
    if (const auto key = numbered_key(name)) {
        return SynthesisKey{.vk = *key, .extended = extended(*key)};
    }
    if (const auto character = single_character(name)) {
        return SynthesisKey{.character = *character};
    }
    return std::nullopt;
}

std::span<const SynthesisKeyName> synthesis_key_names() {
    return ROWS;
}

bool is_extended_key(std::uint8_t vk) {
    return extended(vk);
}

} // namespace korvel::platform::windows
