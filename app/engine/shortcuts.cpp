// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/shortcuts.h"

#include <algorithm>
#include <array>

#include "app/base/utf8.h"
#include "app/platform/named_keys.h"

namespace korvel {

namespace {

using platform::Modifier;
using platform::Modifiers;
using platform::NamedKey;
using platform::NamedKeyRow;
using platform::Shortcut;

constexpr std::string_view KEY_PREFIX = "Key.";

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lower);
    return result;
}

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

struct ModifierName {
    std::string_view name; // lower case
    Modifier modifier;
};

// The first of each is the one shortcut_text() writes, in MODIFIERS_IN_ORDER.
constexpr ModifierName MODIFIER_NAMES[] = {
    {"ctrl", Modifier::Ctrl},   {"control", Modifier::Ctrl}, {"alt", Modifier::Alt},   {"option", Modifier::Alt},
    {"shift", Modifier::Shift}, {"super", Modifier::Super},  {"win", Modifier::Super}, {"windows", Modifier::Super},
    {"cmd", Modifier::Super},   {"meta", Modifier::Super},
};

std::string_view modifier_text(Modifier modifier) {
    switch (modifier) {
    case Modifier::Ctrl:
        return "Ctrl";
    case Modifier::Alt:
        return "Alt";
    case Modifier::Shift:
        return "Shift";
    case Modifier::Super:
        break;
    }
    return "Super";
}

std::optional<Modifier> modifier_named(std::string_view name) {
    const std::string key = lowered(name);
    for (const ModifierName& entry : MODIFIER_NAMES) {
        if (entry.name == key) {
            return entry.modifier;
        }
    }
    return std::nullopt;
}

// "Key.page_up" is "PageUp": the words after "Key.", each capitalised, joined.
std::string readable_name(std::string_view key_text) {
    std::string name;
    bool word_start = true;
    for (const char c : key_text.substr(KEY_PREFIX.size())) {
        if (c == '_') {
            word_start = true;
            continue;
        }
        name += word_start ? upper(c) : c;
        word_start = false;
    }
    return name;
}

// The keys a shortcut can have by name: those the listeners name, except the modifiers' own keys.
bool can_be_shortcut_key(const NamedKeyRow& row) {
    return !row.text.empty() && !platform::is_modifier_key(row.text);
}

std::optional<std::string> named_key(std::string_view name) {
    std::string key = lowered(name);
    std::erase(key, ' '); // "Page Up"
    // Readable names first, then key texts, then the synthesizer's names and aliases, which include single
    // characters (" ", "\t") that a user means as characters and that trimming has taken away anyway.
    for (const NamedKeyRow& row : platform::NAMED_KEYS) {
        if (can_be_shortcut_key(row) && lowered(readable_name(row.text)) == key) {
            return std::string(row.text);
        }
    }
    for (const NamedKeyRow& row : platform::NAMED_KEYS) {
        if (can_be_shortcut_key(row) && lowered(row.text) == key) {
            return std::string(row.text);
        }
    }
    if (const auto named = platform::named_key_for_name(key)) {
        const NamedKeyRow& row = platform::named_key_row(*named);
        if (can_be_shortcut_key(row)) {
            return std::string(row.text);
        }
    }
    return std::nullopt;
}

// One character, letters in lower case as the key gives them alone; control characters and the space (which
// is the key "Space") are refused.
std::optional<std::string> character_key(std::string_view text) {
    char32_t code_point = 0;
    if (text.empty() || decode_utf8(text, 0, code_point) != text.size()) {
        return std::nullopt;
    }
    if (code_point <= 0x20 || (code_point >= 0x7f && code_point < 0xa0)) {
        return std::nullopt;
    }
    return lowered(text);
}

// The thumb buttons: "MouseBack" and "MouseForward" (or their key texts).
constexpr std::pair<std::string_view, std::string_view> BUTTON_NAMES[] = {
    {platform::BACK_BUTTON_KEY, "MouseBack"}, {platform::FORWARD_BUTTON_KEY, "MouseForward"}};

std::optional<std::string> button_key(std::string_view name) {
    std::string wanted = lowered(name);
    std::erase(wanted, ' '); // "Mouse Back"
    for (const auto& [key, readable] : BUTTON_NAMES) {
        if (wanted == lowered(readable) || wanted == lowered(key)) {
            return std::string(key);
        }
    }
    return std::nullopt;
}

std::optional<std::string> parse_key(std::string_view token) {
    if (auto character = character_key(token)) {
        return character;
    }
    if (auto button = button_key(token)) {
        return button;
    }
    return named_key(token);
}

std::string key_display(std::string_view key) {
    for (const auto& [button, readable] : BUTTON_NAMES) {
        if (key == button) {
            return std::string(readable);
        }
    }
    if (key.starts_with(KEY_PREFIX) && platform::named_key_for_text(key)) {
        return readable_name(key);
    }
    if (key.size() == 1) {
        return std::string(1, upper(key[0]));
    }
    return std::string(key);
}

constexpr std::array<ShortcutAction, 5> ACTIONS = {ShortcutAction::Record, ShortcutAction::Play, ShortcutAction::Stop,
                                                   ShortcutAction::EmergencyStop, ShortcutAction::Pause};

} // namespace

std::string shortcut_text(const Shortcut& shortcut) {
    std::string text;
    for (const Modifier modifier : platform::MODIFIERS_IN_ORDER) {
        if (shortcut.modifiers.has(modifier)) {
            text += modifier_text(modifier);
            text += '+';
        }
    }
    return text + key_display(shortcut.key);
}

std::optional<Shortcut> parse_shortcut(std::string_view text) {
    std::string_view rest = trimmed(text);
    std::string_view key_token;
    // A trailing "+" is the plus key ("Ctrl++", "+"), and then what comes before it must end in a separator.
    if (rest.ends_with('+')) {
        key_token = "+";
        rest = trimmed(rest.substr(0, rest.size() - 1));
        if (!rest.empty()) {
            if (!rest.ends_with('+')) {
                return std::nullopt;
            }
            rest = rest.substr(0, rest.size() - 1);
            if (trimmed(rest).empty()) {
                return std::nullopt;
            }
        }
    } else {
        const std::size_t separator = rest.rfind('+');
        if (separator == std::string_view::npos) {
            key_token = rest;
            rest = {};
        } else {
            key_token = trimmed(rest.substr(separator + 1));
            rest = rest.substr(0, separator);
            if (trimmed(rest).empty()) {
                return std::nullopt; // "+P": a separator with nothing before it
            }
        }
    }
    if (key_token.empty() || modifier_named(key_token)) {
        return std::nullopt;
    }
    Shortcut shortcut;
    for (std::size_t start = 0; !rest.empty() && start != std::string_view::npos;) {
        const std::size_t separator = rest.find('+', start);
        const std::string_view part =
            trimmed(rest.substr(start, separator == std::string_view::npos ? separator : separator - start));
        start = separator == std::string_view::npos ? separator : separator + 1;
        const auto modifier = modifier_named(part);
        if (!modifier || shortcut.modifiers.has(*modifier)) {
            return std::nullopt; // a second key, an empty part, an unknown name or a modifier named twice
        }
        shortcut.modifiers.add(*modifier);
    }
    auto key = parse_key(key_token);
    if (!key) {
        return std::nullopt;
    }
    shortcut.key = std::move(*key);
    return shortcut;
}

std::string_view action_name(ShortcutAction action) {
    switch (action) {
    case ShortcutAction::Record:
        return "record";
    case ShortcutAction::Play:
        return "play";
    case ShortcutAction::Stop:
        return "stop";
    case ShortcutAction::EmergencyStop:
        return "emergency stop";
    case ShortcutAction::Pause:
        break;
    }
    return "pause";
}

ShortcutSet default_shortcuts() {
    const auto alone = [](NamedKey key) { return Shortcut{std::string(platform::key_text(key))}; };
    return ShortcutSet{
        .record = alone(NamedKey::F8),
        .play = alone(NamedKey::F9),
        .stop = alone(NamedKey::F10),
        .emergency_stop = alone(NamedKey::Esc),
        .pause = std::nullopt,
    };
}

bool fires_with_any_modifiers(ShortcutAction action) {
    return action == ShortcutAction::Stop || action == ShortcutAction::EmergencyStop;
}

std::vector<std::pair<ShortcutAction, Shortcut>> bound_shortcuts(const ShortcutSet& shortcuts) {
    std::vector<std::pair<ShortcutAction, Shortcut>> bound;
    for (const ShortcutAction action : ACTIONS) {
        switch (action) {
        case ShortcutAction::Record:
            bound.emplace_back(action, shortcuts.record);
            break;
        case ShortcutAction::Play:
            bound.emplace_back(action, shortcuts.play);
            break;
        case ShortcutAction::Stop:
            bound.emplace_back(action, shortcuts.stop);
            break;
        case ShortcutAction::EmergencyStop:
            bound.emplace_back(action, shortcuts.emergency_stop);
            break;
        case ShortcutAction::Pause:
            if (shortcuts.pause) {
                bound.emplace_back(action, *shortcuts.pause);
            }
            break;
        }
    }
    return bound;
}

std::optional<std::string> find_clash(const ShortcutSet& shortcuts) {
    const auto bound = bound_shortcuts(shortcuts);
    for (std::size_t later = 0; later < bound.size(); ++later) {
        const auto& [action, shortcut] = bound[later];
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const auto& [other_action, other] = bound[earlier];
            if (shortcut == other) {
                return shortcut_text(shortcut) + " is already the shortcut for " +
                       std::string(action_name(other_action));
            }
        }
    }
    // A stop fires with more modifiers held than its own: a shortcut on its key with more of them fires it too.
    for (const auto& [action, shortcut] : bound) {
        for (const auto& [other_action, other] : bound) {
            if (action != other_action && fires_with_any_modifiers(other_action) && shortcut.key == other.key &&
                shortcut.modifiers.contains(other.modifiers)) {
                return shortcut_text(shortcut) + " also presses " + shortcut_text(other) + ", the shortcut for " +
                       std::string(action_name(other_action));
            }
        }
    }
    return std::nullopt;
}

} // namespace korvel
