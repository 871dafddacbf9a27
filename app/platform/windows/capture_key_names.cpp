// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/windows/capture_key_names.h"

#include <algorithm>
#include <array>

#include "app/platform/named_keys.h"
#include "app/platform/windows/virtual_keys.h"

namespace korvel::platform::windows {

namespace {

struct VirtualKeyName {
    std::uint8_t vk;
    NamedKey key;
};

// Left and generic modifiers share a name, as on X11, where both are the key's first keysym.
constexpr VirtualKeyName BASE[] = {
    {vk::LMENU, NamedKey::Alt},
    {vk::MENU, NamedKey::Alt},
    {vk::RMENU, NamedKey::AltRight},
    {vk::LCONTROL, NamedKey::Ctrl},
    {vk::CONTROL, NamedKey::Ctrl},
    {vk::RCONTROL, NamedKey::CtrlRight},
    {vk::LSHIFT, NamedKey::Shift},
    {vk::SHIFT, NamedKey::Shift},
    {vk::RSHIFT, NamedKey::ShiftRight},
    {vk::LWIN, NamedKey::Cmd},
    {vk::RWIN, NamedKey::CmdRight},
    {vk::RETURN, NamedKey::Enter},
    {vk::ESCAPE, NamedKey::Esc},
    {vk::TAB, NamedKey::Tab},
    {vk::BACK, NamedKey::Backspace},
    {vk::SPACE, NamedKey::Space},
    {vk::DELETE_, NamedKey::Delete},
    {vk::INSERT, NamedKey::Insert},
    {vk::HOME, NamedKey::Home},
    {vk::END, NamedKey::End},
    {vk::PRIOR, NamedKey::PageUp},
    {vk::NEXT, NamedKey::PageDown},
    {vk::LEFT, NamedKey::Left},
    {vk::UP, NamedKey::Up},
    {vk::RIGHT, NamedKey::Right},
    {vk::DOWN, NamedKey::Down},
    {vk::CAPITAL, NamedKey::CapsLock},
    {vk::NUMLOCK, NamedKey::NumLock},
    {vk::SCROLL, NamedKey::ScrollLock},
    {vk::PAUSE, NamedKey::Pause},
    {vk::SNAPSHOT, NamedKey::PrintScreen},
    {vk::APPS, NamedKey::Menu},
    {vk::MEDIA_PLAY_PAUSE, NamedKey::PlayPause},
    {vk::MEDIA_STOP, NamedKey::Stop},
    {vk::MEDIA_PREV_TRACK, NamedKey::PrevTrack},
    {vk::MEDIA_NEXT_TRACK, NamedKey::NextTrack},
    {vk::VOLUME_MUTE, NamedKey::VolumeMute},
    {vk::VOLUME_DOWN, NamedKey::VolumeDown},
    {vk::VOLUME_UP, NamedKey::VolumeUp},
};

constexpr auto all_rows() {
    std::array<NamedVirtualKey, std::size(BASE) + FUNCTION_KEY_COUNT> rows{};
    std::size_t i = 0;
    for (const VirtualKeyName& row : BASE) {
        rows[i++] = {row.vk, key_text(row.key)};
    }
    for (std::size_t n = 0; n < FUNCTION_KEY_COUNT; ++n) {
        const auto key = static_cast<NamedKey>(static_cast<std::size_t>(NamedKey::F1) + n);
        rows[i++] = {static_cast<std::uint8_t>(vk::F1 + n), key_text(key)};
    }
    return rows;
}

constexpr auto ROWS = all_rows();
static_assert(FUNCTION_KEY_COUNT == vk::F24 - vk::F1 + 1);
static_assert(std::none_of(ROWS.begin(), ROWS.end(), [](const NamedVirtualKey& row) { return row.text.empty(); }),
              "every key that the listener names has a text");

// Indexed by virtual key, built at compile time: the listener looks up every key event.
constexpr auto by_vk() {
    std::array<std::string_view, 256> names{};
    for (const NamedVirtualKey& row : ROWS) {
        names[row.vk] = row.text;
    }
    return names;
}

constexpr auto NAMES = by_vk();

} // namespace

std::optional<std::string_view> captured_key_name(std::uint8_t vk, bool altgr_layout) {
    if (vk == vk::RMENU && altgr_layout) {
        return key_text(NamedKey::AltGr);
    }
    if (NAMES[vk].empty()) {
        return std::nullopt;
    }
    return NAMES[vk];
}

std::span<const NamedVirtualKey> named_virtual_keys() {
    return ROWS;
}

} // namespace korvel::platform::windows
