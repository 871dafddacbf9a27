// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/x11/capture_key_names.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "app/platform/named_keys.h"

namespace korvel::platform::x11 {

namespace {

// Every keysym that a named key reports as: the keypad's keys with NumLock off report as the main keys, and the
// older keysyms of a modifier as its usual one.
using Entry = std::pair<std::uint32_t, NamedKey>;

constexpr Entry NAMED[] = {
    {XKB_KEY_Alt_L, NamedKey::Alt},
    {XKB_KEY_Meta_L, NamedKey::Alt},
    {XKB_KEY_Alt_R, NamedKey::AltRight},
    {XKB_KEY_Meta_R, NamedKey::AltRight},
    {XKB_KEY_ISO_Level3_Shift, NamedKey::AltGr},
    {XKB_KEY_Mode_switch, NamedKey::AltGr},
    {XKB_KEY_Control_L, NamedKey::Ctrl},
    {XKB_KEY_Control_R, NamedKey::CtrlRight},
    {XKB_KEY_Shift_L, NamedKey::Shift},
    {XKB_KEY_Shift_R, NamedKey::ShiftRight},
    {XKB_KEY_Super_L, NamedKey::Cmd},
    {XKB_KEY_Super_R, NamedKey::CmdRight},
    {XKB_KEY_Return, NamedKey::Enter},
    {XKB_KEY_KP_Enter, NamedKey::Enter},
    {XKB_KEY_Escape, NamedKey::Esc},
    {XKB_KEY_Tab, NamedKey::Tab},
    {XKB_KEY_ISO_Left_Tab, NamedKey::Tab},
    {XKB_KEY_KP_Tab, NamedKey::Tab},
    {XKB_KEY_BackSpace, NamedKey::Backspace},
    {XKB_KEY_space, NamedKey::Space},
    {XKB_KEY_KP_Space, NamedKey::Space},
    {XKB_KEY_Delete, NamedKey::Delete},
    {XKB_KEY_KP_Delete, NamedKey::Delete},
    {XKB_KEY_Insert, NamedKey::Insert},
    {XKB_KEY_KP_Insert, NamedKey::Insert},
    {XKB_KEY_Home, NamedKey::Home},
    {XKB_KEY_KP_Home, NamedKey::Home},
    {XKB_KEY_End, NamedKey::End},
    {XKB_KEY_KP_End, NamedKey::End},
    {XKB_KEY_Prior, NamedKey::PageUp},
    {XKB_KEY_KP_Prior, NamedKey::PageUp},
    {XKB_KEY_Next, NamedKey::PageDown},
    {XKB_KEY_KP_Next, NamedKey::PageDown},
    {XKB_KEY_Left, NamedKey::Left},
    {XKB_KEY_KP_Left, NamedKey::Left},
    {XKB_KEY_Up, NamedKey::Up},
    {XKB_KEY_KP_Up, NamedKey::Up},
    {XKB_KEY_Right, NamedKey::Right},
    {XKB_KEY_KP_Right, NamedKey::Right},
    {XKB_KEY_Down, NamedKey::Down},
    {XKB_KEY_KP_Down, NamedKey::Down},
    {XKB_KEY_Caps_Lock, NamedKey::CapsLock},
    {XKB_KEY_Num_Lock, NamedKey::NumLock},
    {XKB_KEY_Scroll_Lock, NamedKey::ScrollLock},
    {XKB_KEY_Pause, NamedKey::Pause},
    {XKB_KEY_Print, NamedKey::PrintScreen},
    {XKB_KEY_Menu, NamedKey::Menu},
    {XKB_KEY_XF86AudioPlay, NamedKey::PlayPause},
    {XKB_KEY_XF86AudioStop, NamedKey::Stop},
    {XKB_KEY_XF86AudioPrev, NamedKey::PrevTrack},
    {XKB_KEY_XF86AudioNext, NamedKey::NextTrack},
    {XKB_KEY_XF86AudioMute, NamedKey::VolumeMute},
    {XKB_KEY_XF86AudioLowerVolume, NamedKey::VolumeDown},
    {XKB_KEY_XF86AudioRaiseVolume, NamedKey::VolumeUp},
};
static_assert(std::none_of(std::begin(NAMED), std::end(NAMED),
                           [](const Entry& entry) { return key_text(entry.second).empty(); }),
              "every key that the listener names has a text");

std::vector<Entry> sorted_names() {
    std::vector<Entry> entries(std::begin(NAMED), std::end(NAMED));
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

std::optional<std::string_view> captured_key_name(std::uint32_t keysym) {
    if (keysym >= XKB_KEY_F1 && keysym < XKB_KEY_F1 + FUNCTION_KEY_COUNT) {
        return key_text(static_cast<NamedKey>(static_cast<std::size_t>(NamedKey::F1) + (keysym - XKB_KEY_F1)));
    }
    static const std::vector<Entry> names = sorted_names();
    const auto it = std::lower_bound(names.begin(), names.end(), keysym,
                                     [](const Entry& entry, std::uint32_t key) { return entry.first < key; });
    if (it != names.end() && it->first == keysym) {
        return key_text(it->second);
    }
    return std::nullopt;
}

bool is_keypad(std::uint32_t keysym) {
    return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

} // namespace korvel::platform::x11
