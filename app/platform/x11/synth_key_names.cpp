#include "app/platform/x11/synth_key_names.h"

#include <charconv>
#include <string>
#include <unordered_map>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "app/base/utf8.h"

namespace korvel::platform::x11 {

namespace {

struct NameEntry {
    std::string_view name;
    xkb_keysym_t keysym;
};

// Names written by the player's key map and the usual aliases of each key.
constexpr NameEntry VOCABULARY[] = {
    {"alt", XKB_KEY_Alt_L},
    {"altleft", XKB_KEY_Alt_L},
    {"altright", XKB_KEY_Alt_R},
    {"altgr", XKB_KEY_ISO_Level3_Shift},
    {"ctrl", XKB_KEY_Control_L},
    {"ctrlleft", XKB_KEY_Control_L},
    {"ctrlright", XKB_KEY_Control_R},
    {"shift", XKB_KEY_Shift_L},
    {"shiftleft", XKB_KEY_Shift_L},
    {"shiftright", XKB_KEY_Shift_R},
    {"win", XKB_KEY_Super_L},
    {"winleft", XKB_KEY_Super_L},
    {"winright", XKB_KEY_Super_R},
    {"cmd", XKB_KEY_Super_L},
    {"cmdr", XKB_KEY_Super_R},
    {"command", XKB_KEY_Super_L},
    {"option", XKB_KEY_Alt_L},
    {"optionleft", XKB_KEY_Alt_L},
    {"optionright", XKB_KEY_Alt_R},
    {"apps", XKB_KEY_Menu},
    {"menu", XKB_KEY_Menu},
    {"enter", XKB_KEY_Return},
    {"return", XKB_KEY_Return},
    {"\n", XKB_KEY_Return},
    {"\r", XKB_KEY_Return},
    {"esc", XKB_KEY_Escape},
    {"escape", XKB_KEY_Escape},
    {"backspace", XKB_KEY_BackSpace},
    {"tab", XKB_KEY_Tab},
    {"\t", XKB_KEY_Tab},
    {"space", XKB_KEY_space},
    {" ", XKB_KEY_space},
    {"del", XKB_KEY_Delete},
    {"delete", XKB_KEY_Delete},
    {"insert", XKB_KEY_Insert},
    {"home", XKB_KEY_Home},
    {"end", XKB_KEY_End},
    {"pageup", XKB_KEY_Prior},
    {"pgup", XKB_KEY_Prior},
    {"pagedown", XKB_KEY_Next},
    {"pgdn", XKB_KEY_Next},
    {"up", XKB_KEY_Up},
    {"down", XKB_KEY_Down},
    {"left", XKB_KEY_Left},
    {"right", XKB_KEY_Right},
    {"capslock", XKB_KEY_Caps_Lock},
    {"numlock", XKB_KEY_Num_Lock},
    {"scrolllock", XKB_KEY_Scroll_Lock},
    {"pause", XKB_KEY_Pause},
    {"printscreen", XKB_KEY_Print},
    {"prtsc", XKB_KEY_Print},
    {"prtscr", XKB_KEY_Print},
    {"prntscrn", XKB_KEY_Print},
    {"print", XKB_KEY_Print},
    {"select", XKB_KEY_Select},
    {"execute", XKB_KEY_Execute},
    {"help", XKB_KEY_Help},
    {"clear", XKB_KEY_Clear},
    {"num0", XKB_KEY_KP_0},
    {"num1", XKB_KEY_KP_1},
    {"num2", XKB_KEY_KP_2},
    {"num3", XKB_KEY_KP_3},
    {"num4", XKB_KEY_KP_4},
    {"num5", XKB_KEY_KP_5},
    {"num6", XKB_KEY_KP_6},
    {"num7", XKB_KEY_KP_7},
    {"num8", XKB_KEY_KP_8},
    {"num9", XKB_KEY_KP_9},
    {"add", XKB_KEY_KP_Add},
    {"subtract", XKB_KEY_KP_Subtract},
    {"multiply", XKB_KEY_KP_Multiply},
    {"divide", XKB_KEY_KP_Divide},
    {"decimal", XKB_KEY_KP_Decimal},
    {"separator", XKB_KEY_KP_Separator},
    {"volumemute", XKB_KEY_XF86AudioMute},
    {"volumedown", XKB_KEY_XF86AudioLowerVolume},
    {"volumeup", XKB_KEY_XF86AudioRaiseVolume},
    {"mediavolumemute", XKB_KEY_XF86AudioMute},
    {"mediavolumedown", XKB_KEY_XF86AudioLowerVolume},
    {"mediavolumeup", XKB_KEY_XF86AudioRaiseVolume},
    {"playpause", XKB_KEY_XF86AudioPlay},
    {"stop", XKB_KEY_XF86AudioStop},
    {"nexttrack", XKB_KEY_XF86AudioNext},
    {"prevtrack", XKB_KEY_XF86AudioPrev},
    {"mediaplaypause", XKB_KEY_XF86AudioPlay},
    {"mediastop", XKB_KEY_XF86AudioStop},
    {"medianext", XKB_KEY_XF86AudioNext},
    {"mediaprevious", XKB_KEY_XF86AudioPrev},
    {"browserback", XKB_KEY_XF86Back},
    {"browserforward", XKB_KEY_XF86Forward},
    {"browserrefresh", XKB_KEY_XF86Refresh},
    {"browserstop", XKB_KEY_XF86Stop},
    {"browsersearch", XKB_KEY_XF86Search},
    {"browserfavorites", XKB_KEY_XF86Favorites},
    {"browserhome", XKB_KEY_XF86HomePage},
    {"launchmail", XKB_KEY_XF86Mail},
    {"launchmediaselect", XKB_KEY_XF86AudioMedia},
    {"launchapp1", XKB_KEY_XF86MyComputer},
    {"launchapp2", XKB_KEY_XF86Calculator},
    {"sleep", XKB_KEY_XF86Sleep},
    {"kana", XKB_KEY_Hiragana_Katakana},
    {"hangul", XKB_KEY_Hangul},
    {"hanguel", XKB_KEY_Hangul},
    {"hanja", XKB_KEY_Hangul_Hanja},
    {"kanji", XKB_KEY_Kanji},
    {"junja", XKB_KEY_Hangul_Jeonja},
    {"convert", XKB_KEY_Henkan},
    {"nonconvert", XKB_KEY_Muhenkan},
    {"modechange", XKB_KEY_Mode_switch},
};

constexpr int FUNCTION_KEYS = 24;

const std::unordered_map<std::string, xkb_keysym_t>& vocabulary() {
    static const auto* const table = [] {
        auto* names = new std::unordered_map<std::string, xkb_keysym_t>();
        for (const NameEntry& entry : VOCABULARY) {
            names->emplace(entry.name, entry.keysym);
        }
        for (int n = 1; n <= FUNCTION_KEYS; ++n) {
            names->emplace("f" + std::to_string(n), XKB_KEY_F1 + static_cast<xkb_keysym_t>(n - 1));
        }
        return names;
    }();
    return *table;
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
    const auto& names = vocabulary();
    if (const auto found = names.find(std::string(name)); found != names.end()) {
        NamedKeysym result{found->second};
        if (found->second == XKB_KEY_ISO_Level3_Shift) {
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
