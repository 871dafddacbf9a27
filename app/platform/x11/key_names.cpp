#include "app/platform/x11/key_names.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace korvel::platform::x11 {

namespace {

using Entry = std::pair<std::uint32_t, std::string_view>;

constexpr Entry NAMED[] = {
    {XKB_KEY_Alt_L, "Key.alt"},
    {XKB_KEY_Meta_L, "Key.alt"},
    {XKB_KEY_Alt_R, "Key.alt_r"},
    {XKB_KEY_Meta_R, "Key.alt_r"},
    {XKB_KEY_ISO_Level3_Shift, "Key.alt_gr"},
    {XKB_KEY_Mode_switch, "Key.alt_gr"},
    {XKB_KEY_Control_L, "Key.ctrl"},
    {XKB_KEY_Control_R, "Key.ctrl_r"},
    {XKB_KEY_Shift_L, "Key.shift"},
    {XKB_KEY_Shift_R, "Key.shift_r"},
    {XKB_KEY_Super_L, "Key.cmd"},
    {XKB_KEY_Super_R, "Key.cmd_r"},
    {XKB_KEY_Return, "Key.enter"},
    {XKB_KEY_KP_Enter, "Key.enter"},
    {XKB_KEY_Escape, "Key.esc"},
    {XKB_KEY_Tab, "Key.tab"},
    {XKB_KEY_ISO_Left_Tab, "Key.tab"},
    {XKB_KEY_KP_Tab, "Key.tab"},
    {XKB_KEY_BackSpace, "Key.backspace"},
    {XKB_KEY_space, "Key.space"},
    {XKB_KEY_KP_Space, "Key.space"},
    {XKB_KEY_Delete, "Key.delete"},
    {XKB_KEY_KP_Delete, "Key.delete"},
    {XKB_KEY_Insert, "Key.insert"},
    {XKB_KEY_KP_Insert, "Key.insert"},
    {XKB_KEY_Home, "Key.home"},
    {XKB_KEY_KP_Home, "Key.home"},
    {XKB_KEY_End, "Key.end"},
    {XKB_KEY_KP_End, "Key.end"},
    {XKB_KEY_Prior, "Key.page_up"},
    {XKB_KEY_KP_Prior, "Key.page_up"},
    {XKB_KEY_Next, "Key.page_down"},
    {XKB_KEY_KP_Next, "Key.page_down"},
    {XKB_KEY_Left, "Key.left"},
    {XKB_KEY_KP_Left, "Key.left"},
    {XKB_KEY_Up, "Key.up"},
    {XKB_KEY_KP_Up, "Key.up"},
    {XKB_KEY_Right, "Key.right"},
    {XKB_KEY_KP_Right, "Key.right"},
    {XKB_KEY_Down, "Key.down"},
    {XKB_KEY_KP_Down, "Key.down"},
    {XKB_KEY_Caps_Lock, "Key.caps_lock"},
    {XKB_KEY_Num_Lock, "Key.num_lock"},
    {XKB_KEY_Scroll_Lock, "Key.scroll_lock"},
    {XKB_KEY_Pause, "Key.pause"},
    {XKB_KEY_Print, "Key.print_screen"},
    {XKB_KEY_Menu, "Key.menu"},
    {XKB_KEY_XF86AudioPlay, "Key.media_play_pause"},
    {XKB_KEY_XF86AudioStop, "Key.media_stop"},
    {XKB_KEY_XF86AudioPrev, "Key.media_previous"},
    {XKB_KEY_XF86AudioNext, "Key.media_next"},
    {XKB_KEY_XF86AudioMute, "Key.media_volume_mute"},
    {XKB_KEY_XF86AudioLowerVolume, "Key.media_volume_down"},
    {XKB_KEY_XF86AudioRaiseVolume, "Key.media_volume_up"},
};

constexpr std::string_view FUNCTION_KEYS[] = {
    "Key.f1",  "Key.f2",  "Key.f3",  "Key.f4",  "Key.f5",  "Key.f6",  "Key.f7",  "Key.f8",
    "Key.f9",  "Key.f10", "Key.f11", "Key.f12", "Key.f13", "Key.f14", "Key.f15", "Key.f16",
    "Key.f17", "Key.f18", "Key.f19", "Key.f20", "Key.f21", "Key.f22", "Key.f23", "Key.f24",
};

std::vector<Entry> sorted_names() {
    std::vector<Entry> entries(std::begin(NAMED), std::end(NAMED));
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

std::optional<std::string_view> key_name(std::uint32_t keysym) {
    if (keysym >= XKB_KEY_F1 && keysym < XKB_KEY_F1 + std::size(FUNCTION_KEYS)) {
        return FUNCTION_KEYS[keysym - XKB_KEY_F1];
    }
    static const std::vector<Entry> names = sorted_names();
    const auto it = std::lower_bound(names.begin(), names.end(), keysym,
                                     [](const Entry& entry, std::uint32_t key) { return entry.first < key; });
    if (it != names.end() && it->first == keysym) {
        return it->second;
    }
    return std::nullopt;
}

bool is_keypad(std::uint32_t keysym) {
    return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

} // namespace korvel::platform::x11
