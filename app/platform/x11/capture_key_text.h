// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns recorded key events into the key reports that the keyboard listener delivers.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/input_listeners.h"
#include "app/platform/x11/keymap_tracker.h"

namespace korvel::platform::x11 {

// The text the key reports pressed alone (KeyReport::alone): the name of a named key, else the character of
// its first level ("p" for a key that typed "P" with Shift or Caps Lock), else "<N>"; the keypad as NumLock has
// it, as in the key's own text.
std::string alone_text(const KeySyms& syms);

// Named keys by their unshifted keysym ("Key.shift"); otherwise the character the event's own modifiers and
// group produce, never a control character; dead keys compose into the next key's character; "<N>" (N the
// keysym) as a last resort. A release repeats its press's text.
class KeyTextTranslator {
public:
    explicit KeyTextTranslator(KeymapTracker& keymap);
    KeyTextTranslator(const KeyTextTranslator&) = delete;
    KeyTextTranslator& operator=(const KeyTextTranslator&) = delete;
    ~KeyTextTranslator();

    // Loads the compose table of the user's locale; on the capture thread, before the first key.
    void load_compose_table();
    // Nothing for a key that only takes part in a composition (a dead key) and for its release.
    std::optional<KeyReport> press(std::uint8_t keycode, std::uint16_t state);
    std::optional<KeyReport> release(std::uint8_t keycode, std::uint16_t state);

private:
    KeyReport describe(const KeySyms& syms) const;

    struct Compose;
    KeymapTracker& _keymap;
    std::unique_ptr<Compose> _compose;
    std::array<bool, 256> _down{};
    std::array<std::optional<KeyReport>, 256> _press_reports;
};

} // namespace korvel::platform::x11
