#include "app/platform/windows/key_names.h"

#include <array>

#include "app/platform/windows/virtual_keys.h"

namespace korvel::platform::windows {

namespace {

constexpr std::string_view ALT_GR = "Key.alt_gr";

// Left and generic modifiers share a name, as on X11, where both are the key's first keysym.
constexpr NamedVirtualKey BASE[] = {
    {vk::LMENU, "Key.alt"},
    {vk::MENU, "Key.alt"},
    {vk::RMENU, "Key.alt_r"},
    {vk::LCONTROL, "Key.ctrl"},
    {vk::CONTROL, "Key.ctrl"},
    {vk::RCONTROL, "Key.ctrl_r"},
    {vk::LSHIFT, "Key.shift"},
    {vk::SHIFT, "Key.shift"},
    {vk::RSHIFT, "Key.shift_r"},
    {vk::LWIN, "Key.cmd"},
    {vk::RWIN, "Key.cmd_r"},
    {vk::RETURN, "Key.enter"},
    {vk::ESCAPE, "Key.esc"},
    {vk::TAB, "Key.tab"},
    {vk::BACK, "Key.backspace"},
    {vk::SPACE, "Key.space"},
    {vk::DELETE_, "Key.delete"},
    {vk::INSERT, "Key.insert"},
    {vk::HOME, "Key.home"},
    {vk::END, "Key.end"},
    {vk::PRIOR, "Key.page_up"},
    {vk::NEXT, "Key.page_down"},
    {vk::LEFT, "Key.left"},
    {vk::UP, "Key.up"},
    {vk::RIGHT, "Key.right"},
    {vk::DOWN, "Key.down"},
    {vk::CAPITAL, "Key.caps_lock"},
    {vk::NUMLOCK, "Key.num_lock"},
    {vk::SCROLL, "Key.scroll_lock"},
    {vk::PAUSE, "Key.pause"},
    {vk::SNAPSHOT, "Key.print_screen"},
    {vk::APPS, "Key.menu"},
    {vk::MEDIA_PLAY_PAUSE, "Key.media_play_pause"},
    {vk::MEDIA_STOP, "Key.media_stop"},
    {vk::MEDIA_PREV_TRACK, "Key.media_previous"},
    {vk::MEDIA_NEXT_TRACK, "Key.media_next"},
    {vk::VOLUME_MUTE, "Key.media_volume_mute"},
    {vk::VOLUME_DOWN, "Key.media_volume_down"},
    {vk::VOLUME_UP, "Key.media_volume_up"},
};

constexpr std::string_view FUNCTION_KEYS[] = {
    "Key.f1",  "Key.f2",  "Key.f3",  "Key.f4",  "Key.f5",  "Key.f6",  "Key.f7",  "Key.f8",
    "Key.f9",  "Key.f10", "Key.f11", "Key.f12", "Key.f13", "Key.f14", "Key.f15", "Key.f16",
    "Key.f17", "Key.f18", "Key.f19", "Key.f20", "Key.f21", "Key.f22", "Key.f23", "Key.f24",
};
static_assert(std::size(FUNCTION_KEYS) == vk::F24 - vk::F1 + 1);

constexpr auto all_rows() {
    std::array<NamedVirtualKey, std::size(BASE) + std::size(FUNCTION_KEYS)> rows{};
    std::size_t i = 0;
    for (const NamedVirtualKey& row : BASE) {
        rows[i++] = row;
    }
    for (std::size_t n = 0; n < std::size(FUNCTION_KEYS); ++n) {
        rows[i++] = {static_cast<std::uint8_t>(vk::F1 + n), FUNCTION_KEYS[n]};
    }
    return rows;
}

constexpr auto ROWS = all_rows();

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

std::optional<std::string_view> key_name(std::uint8_t vk, bool altgr_layout) {
    if (vk == vk::RMENU && altgr_layout) {
        return ALT_GR;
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
