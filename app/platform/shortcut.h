// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A global shortcut as the listeners match it: one key and the modifiers held with it. Its text form for
// settings and display lives in the engine (app/engine/shortcuts.h).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/named_keys.h"

namespace korvel::platform {

enum class Modifier : std::uint8_t { Ctrl = 0x1, Alt = 0x2, Shift = 0x4, Super = 0x8 };

// In the order a shortcut's text names them: "Ctrl+Alt+Shift+Super+P".
inline constexpr Modifier MODIFIERS_IN_ORDER[] = {Modifier::Ctrl, Modifier::Alt, Modifier::Shift, Modifier::Super};

// A set of modifiers: the ones a shortcut needs, or the ones held at a moment. Super is the Windows key.
class Modifiers {
public:
    constexpr Modifiers() = default;
    constexpr Modifiers(std::initializer_list<Modifier> modifiers) {
        for (const Modifier modifier : modifiers) {
            add(modifier);
        }
    }

    constexpr bool has(Modifier modifier) const { return (_bits & bit(modifier)) != 0; }
    constexpr bool empty() const { return _bits == 0; }
    // Every modifier of other is in this set too.
    constexpr bool contains(Modifiers other) const { return (_bits & other._bits) == other._bits; }
    constexpr Modifiers& add(Modifier modifier) {
        _bits = static_cast<std::uint8_t>(_bits | bit(modifier));
        return *this;
    }
    constexpr Modifiers operator|(Modifiers other) const {
        Modifiers both;
        both._bits = static_cast<std::uint8_t>(_bits | other._bits);
        return both;
    }
    constexpr bool operator==(const Modifiers&) const = default;

private:
    static constexpr std::uint8_t bit(Modifier modifier) { return static_cast<std::uint8_t>(modifier); }
    std::uint8_t _bits = 0;
};

// The thumb buttons as a shortcut's key (X buttons 8 and 9, Windows' XBUTTON1 and XBUTTON2), named as a macro
// file's "side_button" names them.
inline constexpr std::string_view BACK_BUTTON_KEY = "Button.back";
inline constexpr std::string_view FORWARD_BUTTON_KEY = "Button.forward";

constexpr bool is_button_key(std::string_view key) {
    return key == BACK_BUTTON_KEY || key == FORWARD_BUTTON_KEY;
}

struct Shortcut {
    // The key by the text the keyboard listener reports for it pressed alone: "Key.f8", "Key.esc", "Key.space",
    // "p", "5" (letters in lower case), or a thumb button's key above. Never a modifier's key.
    std::string key;
    Modifiers modifiers = {};

    bool operator==(const Shortcut&) const = default;
};

// The modifier that a key text stands for ("Key.ctrl" and "Key.ctrl_r" are Ctrl, "Key.cmd" and "Key.cmd_r"
// Super); nothing for other keys, AltGr included, which chooses characters rather than holding a modifier.
constexpr std::optional<Modifier> modifier_of_key(std::string_view key) {
    const auto named = named_key_for_text(key);
    if (!named) {
        return std::nullopt;
    }
    switch (*named) {
    case NamedKey::Ctrl:
    case NamedKey::CtrlRight:
        return Modifier::Ctrl;
    case NamedKey::Alt:
    case NamedKey::AltRight:
        return Modifier::Alt;
    case NamedKey::Shift:
    case NamedKey::ShiftRight:
        return Modifier::Shift;
    case NamedKey::Cmd:
    case NamedKey::CmdRight:
        return Modifier::Super;
    default:
        return std::nullopt;
    }
}

// Keys that only change what other keys do: the four modifiers' keys and AltGr. None can be a shortcut's key.
constexpr bool is_modifier_key(std::string_view key) {
    return modifier_of_key(key).has_value() || key == key_text(NamedKey::AltGr);
}

} // namespace korvel::platform
