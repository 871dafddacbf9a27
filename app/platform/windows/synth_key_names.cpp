#include "app/platform/windows/synth_key_names.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "app/base/utf8.h"
#include "app/platform/windows/virtual_keys.h"

namespace korvel::platform::windows {

namespace {

struct NameEntry {
    std::string_view name;
    std::uint8_t vk;
};

// Names written by the player's key map and the usual aliases of each key. The plain modifier names press the
// left key rather than the side-less virtual key, so receivers and the recorder see the key a user would press.
constexpr NameEntry VOCABULARY[] = {
    {"alt", vk::LMENU},
    {"altleft", vk::LMENU},
    {"altright", vk::RMENU},
    {"altgr", vk::RMENU},
    {"ctrl", vk::LCONTROL},
    {"ctrlleft", vk::LCONTROL},
    {"ctrlright", vk::RCONTROL},
    {"shift", vk::LSHIFT},
    {"shiftleft", vk::LSHIFT},
    {"shiftright", vk::RSHIFT},
    {"win", vk::LWIN},
    {"winleft", vk::LWIN},
    {"winright", vk::RWIN},
    {"cmd", vk::LWIN},
    {"cmdr", vk::RWIN},
    {"command", vk::LWIN},
    {"option", vk::LMENU},
    {"optionleft", vk::LMENU},
    {"optionright", vk::RMENU},
    {"apps", vk::APPS},
    {"menu", vk::APPS},
    {"enter", vk::RETURN},
    {"return", vk::RETURN},
    {"\n", vk::RETURN},
    {"\r", vk::RETURN},
    {"esc", vk::ESCAPE},
    {"escape", vk::ESCAPE},
    {"backspace", vk::BACK},
    {"tab", vk::TAB},
    {"\t", vk::TAB},
    {"space", vk::SPACE},
    {" ", vk::SPACE},
    {"del", vk::DELETE_},
    {"delete", vk::DELETE_},
    {"insert", vk::INSERT},
    {"home", vk::HOME},
    {"end", vk::END},
    {"pageup", vk::PRIOR},
    {"pgup", vk::PRIOR},
    {"pagedown", vk::NEXT},
    {"pgdn", vk::NEXT},
    {"up", vk::UP},
    {"down", vk::DOWN},
    {"left", vk::LEFT},
    {"right", vk::RIGHT},
    {"capslock", vk::CAPITAL},
    {"numlock", vk::NUMLOCK},
    {"scrolllock", vk::SCROLL},
    {"pause", vk::PAUSE},
    {"printscreen", vk::SNAPSHOT},
    {"prtsc", vk::SNAPSHOT},
    {"prtscr", vk::SNAPSHOT},
    {"prntscrn", vk::SNAPSHOT},
    {"print", vk::SNAPSHOT},
    {"select", vk::SELECT},
    {"execute", vk::EXECUTE},
    {"help", vk::HELP},
    {"clear", vk::CLEAR},
    {"num0", vk::NUMPAD0},
    {"num1", vk::NUMPAD0 + 1},
    {"num2", vk::NUMPAD0 + 2},
    {"num3", vk::NUMPAD0 + 3},
    {"num4", vk::NUMPAD0 + 4},
    {"num5", vk::NUMPAD0 + 5},
    {"num6", vk::NUMPAD0 + 6},
    {"num7", vk::NUMPAD0 + 7},
    {"num8", vk::NUMPAD0 + 8},
    {"num9", vk::NUMPAD0 + 9},
    {"add", vk::ADD},
    {"subtract", vk::SUBTRACT},
    {"multiply", vk::MULTIPLY},
    {"divide", vk::DIVIDE},
    {"decimal", vk::DECIMAL},
    {"separator", vk::SEPARATOR},
    {"volumemute", vk::VOLUME_MUTE},
    {"volumedown", vk::VOLUME_DOWN},
    {"volumeup", vk::VOLUME_UP},
    {"mediavolumemute", vk::VOLUME_MUTE},
    {"mediavolumedown", vk::VOLUME_DOWN},
    {"mediavolumeup", vk::VOLUME_UP},
    {"playpause", vk::MEDIA_PLAY_PAUSE},
    {"stop", vk::MEDIA_STOP},
    {"nexttrack", vk::MEDIA_NEXT_TRACK},
    {"prevtrack", vk::MEDIA_PREV_TRACK},
    {"mediaplaypause", vk::MEDIA_PLAY_PAUSE},
    {"mediastop", vk::MEDIA_STOP},
    {"medianext", vk::MEDIA_NEXT_TRACK},
    {"mediaprevious", vk::MEDIA_PREV_TRACK},
    {"browserback", vk::BROWSER_BACK},
    {"browserforward", vk::BROWSER_FORWARD},
    {"browserrefresh", vk::BROWSER_REFRESH},
    {"browserstop", vk::BROWSER_STOP},
    {"browsersearch", vk::BROWSER_SEARCH},
    {"browserfavorites", vk::BROWSER_FAVORITES},
    {"browserhome", vk::BROWSER_HOME},
    {"launchmail", vk::LAUNCH_MAIL},
    {"launchmediaselect", vk::LAUNCH_MEDIA_SELECT},
    {"launchapp1", vk::LAUNCH_APP1},
    {"launchapp2", vk::LAUNCH_APP2},
    {"sleep", vk::SLEEP},
    {"kana", vk::KANA},
    {"hangul", vk::KANA},
    {"hanguel", vk::KANA},
    {"hanja", vk::KANJI},
    {"kanji", vk::KANJI},
    {"junja", vk::JUNJA},
    {"convert", vk::CONVERT},
    {"nonconvert", vk::NONCONVERT},
    {"modechange", vk::MODECHANGE},
};

constexpr std::string_view FUNCTION_NAMES[] = {
    "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10", "f11", "f12",
    "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24",
};
static_assert(std::size(FUNCTION_NAMES) == vk::F24 - vk::F1 + 1);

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

constexpr auto all_rows() {
    std::array<SynthKeyName, std::size(VOCABULARY) + std::size(FUNCTION_NAMES)> rows{};
    std::size_t i = 0;
    for (const NameEntry& entry : VOCABULARY) {
        rows[i++] = {entry.name, entry.vk, extended(entry.vk)};
    }
    for (std::size_t n = 0; n < std::size(FUNCTION_NAMES); ++n) {
        const auto key = static_cast<std::uint8_t>(vk::F1 + n);
        rows[i++] = {FUNCTION_NAMES[n], key, extended(key)};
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

std::optional<SynthKey> synth_key_for_name(std::string_view name) {
    const auto row =
        std::find_if(ROWS.begin(), ROWS.end(), [name](const SynthKeyName& entry) { return entry.name == name; });
    if (row != ROWS.end()) {
        return SynthKey{.vk = row->vk, .extended = row->extended};
    }
    if (const auto key = numbered_key(name)) {
        return SynthKey{.vk = *key, .extended = extended(*key)};
    }
    if (const auto character = single_character(name)) {
        return SynthKey{.character = *character};
    }
    return std::nullopt;
}

std::span<const SynthKeyName> synth_key_names() {
    return ROWS;
}

bool is_extended_key(std::uint8_t vk) {
    return extended(vk);
}

} // namespace korvel::platform::windows
